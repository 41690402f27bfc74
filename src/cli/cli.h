#pragma once

#include "settings/settings.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace gb::cli {

// The exit status of the tool.
enum Status
{
    Success = 0,
    Failed = 1, // the job was refused or failed; nothing was changed
    WrongUsage = 2,
    PartlyImported = 3, // an import refused some lines of its file and wrote the rest (or found it already so)
    OutputLost = 4 // the job was done (something changed), but its report could not be written
};

// Where the tool runs: the folders of its files (users.ini, export/, the report definitions; see PlaceFiles), its
// three streams, and how it asks a question.
struct Console
{
    AppState files;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // Asks for a password: the prompt on standard error and, at a terminal, the answer read without echo. Empty
    // at the end of the input.
    std::function<std::string(const std::string& prompt)> readSecret;
    // True when the questions go to a person at a terminal (a password is then asked twice).
    bool interactive = false;
};

// Runs the tool with its arguments (without the program name) and returns the exit status.
int Run(const std::vector<std::string>& arguments, Console& console);

} // namespace gb::cli
