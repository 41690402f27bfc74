/*
 * Finds and runs the separate report program. ReportProgramOf prefers an executable beside the
 * tool. RunReportProgram spawns it with a pipe on descriptor 3, reads that pipe until the child
 * closes it, then waits for the child. It turns a failed exit into a runtime_error that carries
 * the child's message, or else its signal or status.
 */
#include "report_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gb::cli {
namespace {

// The descriptor on which the report program writes why it failed.
constexpr int MessageDescriptor = 3;

// A path counts only when it is a regular file that this process may execute; a folder or a
// missing file falls through to the installed path.
bool ProgramThere(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Owns one descriptor and closes it at Close or at destruction, so a throw partway through leaves
// no pipe end open.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    { }
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

} // namespace

std::string ReportProgramOf(const std::string& programFolder)
{
    const std::string beside = programFolder + "/" + ReportProgramName;
    if (ProgramThere(beside)) {
        return beside;
    }
    // GB_INSTALLED_REPORT_PROGRAM is a string literal, joined to "/" at compile time.
    return programFolder + "/" GB_INSTALLED_REPORT_PROGRAM;
}

void RunReportProgram(const std::string& program, const std::string& definition, const std::string& databaseFile,
                      const std::string& pdf)
{
    const std::string unstartable = "Het rapportprogramma " + program + " kan niet gestart worden";
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the copy that the spawn makes onto
    // descriptor 3 survives the exec.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(unstartable + ": " + std::strerror(errno) + ".");
    }
    Descriptor reading(ends[0]);
    Descriptor pipeWriting(ends[1]);
    // Above the descriptor that the program gets, so that the copy onto it is a real one (which keeps it open).
    Descriptor writing(::fcntl(pipeWriting.get(), F_DUPFD_CLOEXEC, MessageDescriptor + 1));
    // Only the copy above descriptor 3 is kept, so the original end is closed at once.
    pipeWriting.Close();
    if (writing.get() < 0) {
        throw std::runtime_error(unstartable + ": " + std::strerror(errno) + ".");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), MessageDescriptor);
    const char* arguments[] = {ReportProgramName, definition.c_str(), databaseFile.c_str(), pdf.c_str(), nullptr};
    pid_t child = 0;
    const int failed
        = ::posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file
    // while this process holds it open.
    writing.Close();
    if (failed != 0) {
        throw std::runtime_error(unstartable + ": " + std::strerror(failed) + ".");
    }
    std::string message;
    char buffer[4096];
    // Reads until end of file and retries a read interrupted by a signal; any other error stops
    // the loop, keeping what has arrived.
    for (;;) {
        const ssize_t got = ::read(reading.get(), buffer, sizeof buffer);
        if (got > 0) {
            message.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    // waitpid is retried on EINTR, so the child is always reaped before its status is judged.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("Het rapportprogramma " + program + " is zoekgeraakt: " + std::strerror(errno)
                                     + ".");
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return;
    }
    // The child's own message comes before the status; trailing line ends are dropped so that it
    // is thrown as one sentence.
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    if (!message.empty()) {
        throw std::runtime_error(message);
    }
    // Without a message, a death by signal names the signal number; any other failure names the
    // exit status.
    if (WIFSIGNALED(status)) {
        throw std::runtime_error("Het rapportprogramma " + program + " stopte onverwacht (signaal "
                                 + std::to_string(WTERMSIG(status)) + "); er is geen rapport geschreven.");
    }
    throw std::runtime_error("Het rapportprogramma " + program + " stopte met status "
                             + std::to_string(WEXITSTATUS(status)) + "; er is geen rapport geschreven.");
}

} // namespace gb::cli
