// The report definition parser on any text: a definition, or ReportError naming the line; never a crash.
#include "report/report_definition.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        gb::ParseReportDefinition(std::string(reinterpret_cast<const char*>(data), size), "fuzz.rpt");
    } catch (const gb::ReportError&) { }
    return 0;
}
