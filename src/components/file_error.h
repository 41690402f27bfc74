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

} // namespace gb
