// The Windows-1252 encoder and the export line on any text: one byte or less per character, plain ASCII
// unchanged, and a line of twenty fields ended by CR LF, the remark adding no CR.
#include "require.h"
#include "setup/user_export.h"

#include <algorithm>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using gb::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    gb::ExportFields fields;
    for (auto& field : fields) {
        field = input.ConsumeRandomLengthString(30);
    }
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const std::string encoded = gb::ToWindows1252(rest);
    Require(encoded.size() <= rest.size());
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        Require(encoded == rest);
    }
    std::string file;
    gb::SchrijfExport(fields, file);
    Require(file.ends_with("\r\n"));
    Require(std::count(file.begin(), file.end(), ';') >= gb::ExportFieldCount - 1);
    long carriageReturns = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        carriageReturns += i == 10 ? 0 : std::count(fields[i].begin(), fields[i].end(), '\r');
    }
    Require(std::count(file.begin(), file.end(), '\r') == carriageReturns);
    return 0;
}
