/*
 * Replaces the C library's rename, unlink and remove with C-linkage functions of the same names,
 * each passing on to the next definition that dlsym(RTLD_NEXT) finds. Calls to rename are counted.
 * Calls to unlink and remove fail with the chosen errno for the one path FailUnlinkOf names, until
 * StopFailing clears it.
 */
#include "file_calls.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>

namespace {

std::atomic<int> renames {0};
std::mutex failingMutex;
std::string failingPath;
int failingError = 0;

template<typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool Failing(const char* path)
{
    const std::lock_guard guard(failingMutex);
    // Exact string match only; an empty path, as StopFailing sets, fails nothing.
    if (failingPath.empty() || failingPath != path) {
        return false;
    }
    errno = failingError;
    return true;
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    ++renames;
    return real(from, to);
}

extern "C" int unlink(const char* path)
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    return Failing(path) ? -1 : real(path);
}

extern "C" int remove(const char* path)
{
    static const auto real = Real<int (*)(const char*)>("remove");
    return Failing(path) ? -1 : real(path);
}

namespace gb::test {

int RenameCount()
{
    return renames;
}

void FailUnlinkOf(const std::string& path, int error)
{
    const std::lock_guard guard(failingMutex);
    failingPath = path;
    failingError = error;
}

void StopFailing()
{
    FailUnlinkOf({}, 0);
}

} // namespace gb::test
