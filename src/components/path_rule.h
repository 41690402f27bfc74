#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace gb {

// Where the symbolic links on the way to a file the program writes may lead.
enum class LinkScope
{
    Anywhere, // any link that the kernel's own rule for shared folders would follow
    SameFolder // as Anywhere, and every link leads to a file in the folder of the path (the database folder's files)
};

// The one rule for every file the program writes or removes: returns the file that a write to `path` lands on.
// A symbolic link is followed only where the kernel's protected-links rule would follow it: the link is the
// writer's own, or it does not lie in a sticky folder that everyone may write (as /tmp), or its owner owns that
// folder. With LinkScope::SameFolder no link may lead out of the folder of `path`. What the path ends at, when
// it is there, must be a regular file: a folder, device node, FIFO or socket is never replaced. Throws FileError
// with a Dutch sentence naming `path` when the write is refused.
std::string WriteTarget(const std::string& path, LinkScope scope = LinkScope::Anywhere);

// True for the names that mean standard output where a command writes a file: "-" and "/dev/stdout".
bool IsStandardOutput(const std::string& path);
// Writes all of `bytes` to standard output (file descriptor 1), past interrupted calls. Throws FileError when the
// output fails.
void WriteStandardOutput(std::string_view bytes);

// Opens an input file for reading and returns its descriptor, which the caller closes. It must be a regular
// file: a FIFO, device node, socket or folder is refused at once (without waiting for a writer), with a Dutch
// sentence naming `path` in a FileError.
int OpenRegularFile(const std::string& path);

// Reads a whole input file, which must be a regular file: a FIFO, device node, socket or folder is refused at
// once (without waiting for a writer), with a Dutch sentence naming `path` in a FileError.
std::string ReadRegularFile(const std::string& path);

// The permissions of a new file that holds passwords in `folder`: owner and group may read and write it (0660)
// when the folder is shared by a group (the group may write it, or it hands its group down: setgid; and it is not
// a folder that everyone may write), else the owner alone (0600).
mode_t SecretFileMode(const std::string& folder);

// Gives the open file `fd` in `folder` the permissions of SecretFileMode and, in a folder shared by a group, the
// folder's group. Returns 0 or the errno value of the failure.
int ApplySecretFileMode(int fd, const std::string& folder);

// A Dutch warning when `file` may be read by everyone (its passwords can then be unscrambled by anyone who has
// the program); nothing when it is not, or not there.
std::optional<std::string> WorldReadableWarning(const std::string& file);

} // namespace gb
