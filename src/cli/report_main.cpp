// The report program of the tool: fills one report and writes its PDF, the one job of the tool that needs Qt.
// Started by the tool (report_program.h) as
//     gebruikersbeheer-cli-report DEFINITION DATABASE PDF
// with the tool's standard output and error; why a report failed goes, as one sentence, to descriptor 3.
#include "components/core_dumps.h"
#include "pdf_report.h"

#include <exception>
#include <string>
#include <unistd.h>

namespace {

constexpr int MessageDescriptor = 3;

int Fail(const std::string& message)
{
    const std::string line = message + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(MessageDescriptor, line.data() + done, line.size() - done);
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    gb::DisableCoreDumps();
    if (argc != 4) {
        return Fail("Het rapportprogramma wordt door gebruikersbeheer-cli gestart, met DEFINITIE DATABASE PDF.");
    }
    try {
        gb::cli::WritePdfReport(argv[1], argv[2], argv[3]);
        return 0;
    } catch (const std::exception& error) {
        return Fail(error.what());
    } catch (...) {
        return Fail("Onverwachte fout; er is geen rapport geschreven.");
    }
}
