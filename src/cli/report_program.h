#pragma once

#include <string>

namespace gb::cli {

// The file name of the program that writes a report's PDF for the tool. It alone loads Qt, so that every other
// command of the tool starts without it.
inline constexpr const char* ReportProgramName = "gebruikersbeheer-cli-report";

// Where the report program of the tool in `programFolder` is: beside the tool (a build, or a copy of the tool with
// its files beside it), else where the package installs it.
std::string ReportProgramOf(const std::string& programFolder);

// Runs the report program `program` on the report definition `definition`, the users database `databaseFile` and
// the PDF file `pdf` ("-" or "/dev/stdout" for standard output, which it shares with the tool), and waits for it.
// Throws std::runtime_error with its Dutch sentence when it fails or cannot be started.
void RunReportProgram(const std::string& program, const std::string& definition, const std::string& databaseFile,
                      const std::string& pdf);

} // namespace gb::cli
