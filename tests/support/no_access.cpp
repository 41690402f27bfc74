/*
 * Runs a probe in a forked child that sends its answer back through a pipe. The child runs either
 * with a folder's permissions taken away for the call, or only with root dropped to user nobody.
 * Failures come back as text instead of exceptions.
 */
#include "no_access.h"

#include <exception>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gb::test {
namespace {
constexpr uid_t Nobody = 65534;
} // namespace

std::string WithoutAccessTo(const std::string& folder, const std::function<std::string()>& probe)
{
    if (::chmod(folder.c_str(), 0) != 0) {
        return "the test could not take the access away";
    }
    const std::string answer = AsNobody(probe);
    ::chmod(folder.c_str(), 0700);
    return answer;
}

std::string AsNobody(const std::function<std::string()>& probe)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return "the test could not make a pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Groups and gid are dropped before uid, since after setuid the process can no longer
        // change them; exit code 2 marks a failed drop.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
            ::_exit(2);
        }
        std::string answer;
        try {
            answer = probe();
        } catch (const std::exception& error) {
            answer = error.what();
        }
        const bool written = ::write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit codes 2 and 3, or a child ended by a signal, all give this text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the child failed";
    }
    return answer;
}

} // namespace gb::test
