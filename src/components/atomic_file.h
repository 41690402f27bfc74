#pragma once

#include "path_rule.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace gb {

enum class FileAccess
{
    Shared, // the permissions an existing file had, or the usual ones for a new file
    OwnerOnly, // readable and writable by the owner alone (files that hold plain passwords)
    Secret // scrambled passwords: a new file as SecretFileMode says; an existing one keeps its permissions and
           // group, without those of everyone else
};

// How long a write waits for another writer of the same file before it gives up as busy.
inline constexpr std::chrono::milliseconds LockWait {10000};

// Writes `bytes` to `path` as one whole: the data goes to a temporary file in the same folder, is flushed to
// disk and then renamed over `path`. A crash or a full disk never leaves half a file behind; the old file
// stays as it was until the new one is complete. When `path` is a symbolic link that WriteTarget allows (under
// `scope`), the file it points at is written (beside itself) and the link stays. Writers of one file take turns through
// its lock file (see LockFileOf), and each write first removes the temporary files that crashed writers of that file
// left. Throws FileError naming the file on any failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::Shared,
                         LinkScope scope = LinkScope::Anywhere);

// Writes a file in parts, with the guarantees of WriteFileAtomically: the parts go to a temporary file beside
// the file (beside the file a link points at), which replaces the file only at Commit(). A writer that goes
// without Commit() (a failure, an exception) removes its temporary file, and the old file stays as it was. The
// file's lock is held from construction until Commit() or destruction. Throws FileError naming the file.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::string& path, FileAccess access = FileAccess::Shared,
                              LinkScope scope = LinkScope::Anywhere);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::string_view bytes);
    // Flushes the file to disk and renames it over the file.
    void Commit();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Reads `path` (as "" when it does not exist), hands its content to `change` and writes what that returns as
// WriteFileAtomically does, holding the file's lock from the read to the rename, so that no other writer's
// update in between is lost. Returns the written content. Throws FileError when the file cannot be read or
// written, or when another writer holds the lock for longer than `wait`.
std::string UpdateFileAtomically(const std::string& path, const std::function<std::string(const std::string&)>& change,
                                 FileAccess access = FileAccess::Shared, std::chrono::milliseconds wait = LockWait,
                                 LinkScope scope = LinkScope::Anywhere);

// The lock file of `file`: ".<name>.lock" beside it. A writer holds an exclusive flock on it from before it
// reads the file until after the rename. It is never removed.
std::string LockFileOf(const std::string& file);

// The file that `path` names once every symbolic link on the way to it is followed (the path itself when it
// is no link). A link to a file that does not exist yet gives that file. Throws FileError for a loop.
std::string LinkTarget(const std::string& path);

// Removes the temporary files that writers of `path` left behind when they were killed: files named as
// WriteFileAtomically names them, owned by this user, that no writer holds. Skips the work when another
// writer is busy with the file. Returns how many were removed; never fails.
int RemoveStaleTemporaryFiles(const std::string& path);

// Removes the file `path` names; for a symbolic link that WriteTarget allows, the file it points at, so that the
// link stays for the next write. Returns 0 when the file is gone (or was not there), else the errno value why it
// is not. Throws FileError when WriteTarget refuses the path.
int RemoveFile(const std::string& path, LinkScope scope = LinkScope::Anywhere);

// Reads a whole file, as ReadRegularFile: anything but a regular file is refused at once. Throws FileError naming
// the file when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Restricts an existing file to its owner. Throws FileError naming the file on failure.
void MakeOwnerOnly(const std::string& path);

} // namespace gb
