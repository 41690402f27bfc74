/*
 * Decides where the program's file writes and reads may go, and does them with plain system calls.
 * WriteTarget follows a path's symbolic links one hop at a time, checks each hop against the
 * shared-folder rule and, when asked, against the starting folder, and returns the file the caller
 * then writes. The read functions refuse anything but a regular file, and the secret-mode
 * functions choose and check the permissions of password files. Each refusal throws FileError with
 * a Dutch sentence.
 */
#include "path_rule.h"

#include "file_error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {
namespace {

// A bare file name has an empty parent, so "." stands for the working folder and stat on it still
// works: FolderOf("users.mdb") is ".".
std::string FolderOf(const std::filesystem::path& path)
{
    const auto parent = path.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Compares by device and inode rather than by text, so "data" and "data/../data" are one folder; a
// folder that stat cannot reach counts as different.
bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// The kernel's rule for links in shared folders: a link in a sticky folder that everyone may write is followed
// only by its owner, or when its owner owns the folder.
bool MayFollow(const struct stat& link, const std::string& folder)
{
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0) {
        return false;
    }
    // A shared folder needs both the sticky bit and the others' write bit: a folder of mode 1777
    // is shared, one of 0777 or 1775 is not.
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

[[noreturn]] void ThrowNotRegular(const std::string& path, const char* what)
{
    throw FileError(Quoted(path) + " is geen gewoon bestand maar een apparaat, een pijp (FIFO) of een socket; het "
                    + std::string(what) + ".");
}

} // namespace

std::string WriteTarget(const std::string& path, LinkScope scope)
{
    std::filesystem::path current(path);
    // At most 40 links are followed; a longer chain or a loop ends in ELOOP after the loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info
        {
        };
        if (::lstat(current.c_str(), &info) != 0) {
            // A missing end means the write creates a new file there; when a link dangles, the new
            // file is its target.
            if (errno == ENOENT) {
                return current.string(); // a new file
            }
            ThrowFileError("Kan niet schrijven naar", path, errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            if (S_ISDIR(info.st_mode)) {
                ThrowFileError("Kan niet schrijven naar", path, EISDIR);
            }
            if (!S_ISREG(info.st_mode)) {
                ThrowNotRegular(path, "wordt niet vervangen");
            }
            return current.string();
        }
        const std::string folder = FolderOf(current);
        if (!MayFollow(info, folder)) {
            throw FileError(Quoted(path) + " is een symbolische koppeling van een andere gebruiker in de gedeelde map "
                            + Quoted(folder) + "; die wordt niet gevolgd en er wordt niets geschreven.");
        }
        std::error_code error;
        const auto next = std::filesystem::read_symlink(current, error);
        if (error) {
            ThrowFileError("Kan de koppeling niet volgen", path, error.value());
        }
        // A relative target is resolved from the link's own folder: a link data/users.mdb to
        // ../x/users.mdb goes on at data/../x/users.mdb.
        current = next.is_absolute() ? next : current.parent_path() / next;
        // Each hop is compared with the folder of the original path, not the previous hop, so
        // every hop must stay in that one folder.
        if (scope == LinkScope::SameFolder && !SameFolder(FolderOf(current), FolderOf(std::filesystem::path(path)))) {
            throw FileError(Quoted(path) + " is een symbolische koppeling naar " + Quoted(current.string())
                            + ", buiten de map " + Quoted(FolderOf(std::filesystem::path(path)))
                            + "; daarlangs wordt niets geschreven of verwijderd.");
        }
    }
    ThrowFileError("Kan de koppeling niet volgen", path, ELOOP);
}

bool IsStandardOutput(const std::string& path)
{
    return path == "-" || path == "/dev/stdout";
}

void WriteStandardOutput(std::string_view bytes)
{
    // A write may take fewer bytes than asked: the loop drops what went out and writes the rest,
    // and retries a call cut short by a signal.
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            ThrowFileError("Kan niet schrijven naar", "standaarduitvoer", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

int OpenRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    // The stat before the open refuses a FIFO without opening it; the fstat after the open checks
    // the file actually opened, since the path may be replaced in between.
    if (::stat(path.c_str(), &info) != 0) {
        ThrowFileError("Kan het bestand niet lezen", path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        ThrowFileError("Kan het bestand niet lezen", path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowNotRegular(path, "wordt niet gelezen");
    }
    // Not blocking: should a FIFO have taken the file's place since, the open does not wait for its writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ThrowFileError("Kan het bestand niet lezen", path, errno);
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        ThrowNotRegular(path, "wordt niet gelezen");
    }
    ::fcntl(fd, F_SETFL, O_RDONLY);
    return fd;
}

std::string ReadRegularFile(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    std::string content;
    int failure = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // errno is kept before close can change it, and the descriptor is closed before the
            // throw.
            failure = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (failure != 0) {
        ThrowFileError("Kan het bestand niet lezen", path, failure);
    }
    return content;
}

mode_t SecretFileMode(const std::string& folder)
{
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0) {
        return S_IRUSR | S_IWUSR;
    }
    // A folder that everyone may write is shared by no group in particular.
    const bool shared = (info.st_mode & (S_IWGRP | S_ISGID)) != 0 && (info.st_mode & S_IWOTH) == 0;
    // For example, a folder of mode 2770 (setgid, group may write, others may not) gives 0660;
    // /tmp at 1777 has the others' write bit and gives 0600.
    return shared ? S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP : S_IRUSR | S_IWUSR;
}

int ApplySecretFileMode(int fd, const std::string& folder)
{
    mode_t mode = SecretFileMode(folder);
    struct stat info
    {
    };
    // The owner stays as it is (uid -1). When stat or fchown fails, the mode falls back to 0600.
    if ((mode & S_IRGRP) != 0
        && (::stat(folder.c_str(), &info) != 0 || ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0)) {
        // Not a member of the folder's group: the file would be shared with the writer's own group instead.
        mode = S_IRUSR | S_IWUSR;
    }
    // Only the errno of fchmod is returned; a failed fchown just narrows the mode.
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

std::optional<std::string> WorldReadableWarning(const std::string& file)
{
    struct stat info
    {
    };
    // Only the others' read bit matters; a file that stat cannot reach gives no warning.
    if (::stat(file.c_str(), &info) != 0 || (info.st_mode & S_IROTH) == 0) {
        return std::nullopt;
    }
    char mode[8];
    // Four octal digits of the permission bits, with setuid, setgid and sticky: mode 0644 shows
    // "0644". The eight bytes hold the digits and the terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "Let op: " + Quoted(file) + " is leesbaar voor iedereen (rechten " + mode
        + "): wie het programma heeft, kan de paswoorden erin ontsleutelen. Beperk de rechten, bijvoorbeeld met: "
          "chmod o-rwx "
        + Quoted(file) + ".";
}

} // namespace gb
