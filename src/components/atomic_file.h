#pragma once

#include <string>
#include <string_view>

namespace gb {

enum class FileAccess
{
    Shared, // the permissions an existing file had, or the usual ones for a new file
    OwnerOnly // readable and writable by the owner alone (files that hold plain passwords)
};

// Writes `bytes` to `path` as one whole: the data goes to a temporary file in the same folder, is flushed to
// disk and then renamed over `path`. A crash or a full disk never leaves half a file behind; the old file
// stays as it was until the new one is complete. Throws FileError naming the file on any failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::Shared);

// Reads a whole file. Throws FileError naming the file when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Restricts an existing file to its owner. Throws FileError naming the file on failure.
void MakeOwnerOnly(const std::string& path);

} // namespace gb
