#pragma once

#include <stdexcept>
#include <string>

namespace gb {

// A failure to read or write one of the program's files. The text is a complete Dutch sentence that names
// the file, ready to be shown to the operator as it stands.
class FileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The cause of a failed file operation (an errno value) as a Dutch phrase, to follow a colon in a message:
// "geen toegang (onvoldoende rechten)", "de schijf is vol", ...
std::string ReasonText(int error);

// Throws FileError: `what`, the path in quotes, a colon and the reason, as one sentence.
[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int error);

// Why `folder` cannot be used as a folder, as an errno value (ENOENT, EACCES, ENOTDIR, ...), or 0 when it can.
// A folder that exists but may not be looked into gives EACCES, not ENOENT.
int FolderError(const std::string& folder);

} // namespace gb
