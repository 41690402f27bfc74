#include "atomic_file.h"

#include "file_error.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {
namespace {

std::string FolderOf(const std::string& path)
{
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

mode_t ModeFor(const std::string& path, FileAccess access)
{
    if (access == FileAccess::OwnerOnly) {
        return S_IRUSR | S_IWUSR;
    }
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0) {
        return existing.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes, FileAccess access)
{
    const mode_t mode = ModeFor(path, access);
    std::string temp = FolderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        ThrowFileError("Kan geen tijdelijk bestand maken naast", path, errno);
    }
    // mkstemp makes the file owner-only; give it its final permissions before any data is in it.
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        ThrowFileError("Kan niet schrijven naar", path, error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ThrowFileError("Kan niet schrijven naar", path, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ThrowFileError("Kan het bestand niet vervangen", path, error);
    }
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ThrowFileError("Kan het bestand niet openen", path, errno);
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        ThrowFileError("Kan het bestand niet lezen", path, errno);
    }
    return std::move(content).str();
}

void MakeOwnerOnly(const std::string& path)
{
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        ThrowFileError("Kan de rechten niet beperken van", path, errno);
    }
}

} // namespace gb
