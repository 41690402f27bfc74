#include "atomic_file.h"

#include "file_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace gb {
namespace {

// mkstemp replaces these six characters with letters and digits.
constexpr std::string_view TempSuffix = "XXXXXX";

std::string FolderOf(const std::string& path)
{
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string NameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The temporary files of `file` are named ".<name>." and six letters or digits.
bool IsTemporaryName(const std::string& entry, const std::string& file)
{
    const std::string prefix = "." + NameOf(file) + ".";
    return entry.size() == prefix.size() + TempSuffix.size() && entry.starts_with(prefix)
        && std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](unsigned char c) { return std::isalnum(c); });
}

// An open file descriptor, closed when it goes.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int handle)
        : fd(handle)
    { }
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The exclusive lock of one file's writers, held from construction until destruction.
class WriterLock
{
public:
    // Waits up to `wait` for the lock; with `mayFail` a lock that stays busy leaves Held() false instead of
    // throwing.
    WriterLock(const std::string& file, std::chrono::milliseconds wait, bool mayFail = false)
        // Never through a link: a lock file planted as a link would make the open create a file elsewhere.
        : m_lock(::open(LockFileOf(file).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666))
    {
        if (m_lock.fd < 0) {
            if (mayFail) {
                return;
            }
            ThrowFileError("Kan niet schrijven naar", file, errno);
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (::flock(m_lock.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
                // A file system without locks (some network shares): writers cannot take turns there.
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                if (mayFail) {
                    return;
                }
                ThrowFileError("Kan niet schrijven naar", file, errno);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                if (mayFail) {
                    return;
                }
                throw FileError("Het bestand \"" + file
                                + "\" is bezet: een ander programma schrijft het. Probeer het later opnieuw.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_held = true;
    }

    bool Held() const { return m_held; }

private:
    Descriptor m_lock;
    bool m_held = false;
};

// Removes the temporary files of `file` that no writer holds. The caller holds the file's lock, so no writer
// of ours is between making its temporary file and locking it.
int RemoveTemporaries(const std::string& file)
{
    const std::string folder = FolderOf(file);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, file)) {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        Descriptor temp(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A writer that is still at work holds a lock on its temporary file.
        if (temp.fd >= 0 && ::flock(temp.fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

// Gives the new temporary file `fd` the permissions (and, for a secret, the group) that `path` is to have.
int ApplyModeFor(int fd, const std::string& path, FileAccess access)
{
    if (access == FileAccess::OwnerOnly) {
        return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    }
    struct stat existing
    {
    };
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (access == FileAccess::Secret) {
        if (!exists) {
            return ApplySecretFileMode(fd, FolderOf(path));
        }
        mode_t mode = existing.st_mode & 0770;
        if ((mode & 0070) != 0 && ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
            mode &= 0700;
        }
        return ::fchmod(fd, mode) == 0 ? 0 : errno;
    }
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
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

// The temporary file of one write, by a writer that holds the lock of `target` (a path that is no link); it
// replaces the target at Commit(), and is removed when it goes without. Errors name `path`, the name the
// caller knows.
class TemporaryFile
{
public:
    TemporaryFile(const std::string& path, const std::string& target, FileAccess access)
        : m_path(path)
        , m_target(target)
        , m_temp(FolderOf(target) + "/." + NameOf(target) + "." + std::string(TempSuffix))
    {
        RemoveTemporaries(target);
        m_fd = ::mkstemp(m_temp.data());
        if (m_fd < 0) {
            ThrowFileError("Kan geen tijdelijk bestand maken naast", path, errno);
        }
        // Locked while it is being written, so that a clean-up never takes it for one a crashed writer left.
        ::flock(m_fd, LOCK_EX | LOCK_NB);
        // mkstemp makes the file owner-only; give it its final permissions before any data is in it.
        if (const int error = ApplyModeFor(m_fd, target, access)) {
            Fail("Kan niet schrijven naar", error);
        }
    }

    ~TemporaryFile() { Abandon(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(std::string_view bytes)
    {
        if (!WriteAll(m_fd, bytes)) {
            Fail("Kan niet schrijven naar", errno);
        }
    }

    void Commit()
    {
        if (::fsync(m_fd) != 0) {
            Fail("Kan niet schrijven naar", errno);
        }
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            Fail("Kan het bestand niet vervangen", errno);
        }
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) {
            ThrowFileError("Kan niet schrijven naar", m_path, errno);
        }
        const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    void Abandon()
    {
        if (m_fd >= 0) {
            ::close(std::exchange(m_fd, -1));
            ::unlink(m_temp.c_str());
        }
    }

    [[noreturn]] void Fail(const char* what, int error)
    {
        Abandon();
        ThrowFileError(what, m_path, error);
    }

    std::string m_path;
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

void WriteLocked(const std::string& path, const std::string& target, std::string_view bytes, FileAccess access)
{
    TemporaryFile file(path, target, access);
    file.Write(bytes);
    file.Commit();
}

} // namespace

struct AtomicFileWriter::Parts
{
    Parts(const std::string& path, FileAccess access, LinkScope scope)
        : target(WriteTarget(path, scope))
        , lock(target, LockWait)
        , file(path, target, access)
    { }

    std::string target;
    WriterLock lock;
    TemporaryFile file;
};

AtomicFileWriter::AtomicFileWriter(const std::string& path, FileAccess access, LinkScope scope)
    : m_parts(std::make_unique<Parts>(path, access, scope))
{ }

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Write(std::string_view bytes)
{
    m_parts->file.Write(bytes);
}

void AtomicFileWriter::Commit()
{
    m_parts->file.Commit();
    m_parts.reset();
}

std::string LockFileOf(const std::string& file)
{
    return FolderOf(file) + "/." + NameOf(file) + ".lock";
}

std::string LinkTarget(const std::string& path)
{
    std::filesystem::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(current, error)) {
            return current.string();
        }
        const auto next = std::filesystem::read_symlink(current, error);
        if (error) {
            ThrowFileError("Kan de koppeling niet volgen", path, error.value());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    ThrowFileError("Kan de koppeling niet volgen", path, ELOOP);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, FileAccess access, LinkScope scope)
{
    const std::string target = WriteTarget(path, scope);
    const WriterLock lock(target, LockWait);
    WriteLocked(path, target, bytes, access);
}

std::string UpdateFileAtomically(const std::string& path, const std::function<std::string(const std::string&)>& change,
                                 FileAccess access, std::chrono::milliseconds wait, LinkScope scope)
{
    const std::string target = WriteTarget(path, scope);
    const WriterLock lock(target, wait);
    std::string content;
    struct stat info
    {
    };
    if (::stat(target.c_str(), &info) == 0) {
        content = ReadRegularFile(target);
    } else if (errno != ENOENT) {
        ThrowFileError("Kan het bestand niet lezen", path, errno);
    }
    std::string updated = change(content);
    WriteLocked(path, target, updated, access);
    return updated;
}

int RemoveStaleTemporaryFiles(const std::string& path)
{
    try {
        const std::string target = WriteTarget(path);
        // Only where there is something to remove is the lock file made.
        std::error_code error;
        const auto candidates = std::filesystem::directory_iterator(FolderOf(target), error);
        if (error || std::none_of(begin(candidates), end(candidates), [&](const auto& entry) {
                return IsTemporaryName(entry.path().filename().string(), target);
            })) {
            return 0;
        }
        const WriterLock lock(target, std::chrono::milliseconds(0), true);
        return lock.Held() ? RemoveTemporaries(target) : 0;
    } catch (const FileError&) {
        return 0;
    }
}

int RemoveFile(const std::string& path, LinkScope scope)
{
    const std::string target = WriteTarget(path, scope);
    return ::unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

std::string ReadWholeFile(const std::string& path)
{
    return ReadRegularFile(path);
}

void MakeOwnerOnly(const std::string& path)
{
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        ThrowFileError("Kan de rechten niet beperken van", path, errno);
    }
}

} // namespace gb
