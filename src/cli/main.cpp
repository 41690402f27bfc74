/*
 * Entry point of the tool: it places the data files relative to the program's folder, puts the
 * standard streams and a terminal password reader into a Console, and runs the command. An output
 * failure then turns a successful status into Failed.
 */
#include "cli.h"
#include "components/core_dumps.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input, without its line end. At a terminal the prompt goes to standard error and the
// typing is not echoed.
std::string ReadSecret(const std::string& prompt)
{
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved {};
    if (terminal) {
        std::cerr << prompt << std::flush;
        // The saved settings are put back after the read, so the terminal does not stay without
        // echo.
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    // Drops a trailing carriage return, so input with "\r\n" line ends gives the same password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    gb::DisableCoreDumps();
    std::ios::sync_with_stdio(false);
    gb::AppState files;
    gb::PlaceFiles(files, gb::CurrentFilePlaces(gb::RunningProgramFolder(argv[0])));
    gb::cli::Console console {files, std::cin, std::cout, std::cerr, ReadSecret, isatty(STDIN_FILENO) != 0};
    const int status = gb::cli::Run(std::vector<std::string>(argv + 1, argv + argc), console);
    std::cout.flush();
    // Only Success is replaced: a run that changed nothing wrong but lost its output must not
    // report success.
    if (!std::cout && status == gb::cli::Success) {
        std::cerr << "gebruikersbeheer-cli: de uitvoer kan niet geschreven worden.\n";
        return gb::cli::Failed;
    }
    return status;
}
