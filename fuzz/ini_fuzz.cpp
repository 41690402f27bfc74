// The INI reader and writer on any content: reading many keys at once reads what reading each does, a written
// entry reads back, and every byte outside the one line that the write changed stays as it was.
#include "components/ini_component.h"
#include "require.h"

#include <cctype>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdexcept>

namespace {

// Section and key names as the program uses them: letters, digits and a few signs.
std::string Name(FuzzedDataProvider& input)
{
    std::string name;
    for (char c : input.ConsumeRandomLengthString(12)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') {
            name += c;
        }
    }
    return name.empty() ? std::string("K") : name;
}

} // namespace

using gb::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string section = Name(input);
    const std::string key = Name(input);
    const std::string value = input.ConsumeRandomLengthString(40);
    const std::string content = input.ConsumeRemainingBytesAsString();

    // Many keys read at once give what each read alone gives.
    Require(gb::ini::ReadEach(content, {{section, key}}).front() == gb::ini::Read(content, section, key));
    if (gb::ini::HasLineBreak(value)) {
        try {
            gb::ini::Write(content, section, key, value);
            Require(false);
        } catch (const std::invalid_argument&) { }
        return 0;
    }
    const std::string written = gb::ini::Write(content, section, key, value);
    Require(gb::ini::Read(written, section, key) == value);
    // Writing again changes nothing more.
    Require(gb::ini::Write(written, section, key, value) == written);

    // Untouched bytes stay: past the common start and end, what changed of the old content lies on one line.
    size_t same = 0;
    while (same < content.size() && same < written.size() && content[same] == written[same]) {
        ++same;
    }
    size_t sameEnd = 0;
    while (sameEnd < content.size() - same && sameEnd < written.size() - same
           && content[content.size() - 1 - sameEnd] == written[written.size() - 1 - sameEnd]) {
        ++sameEnd;
    }
    const std::string_view replaced = std::string_view(content).substr(same, content.size() - same - sameEnd);
    Require(replaced.find_first_of("\r\n") == std::string_view::npos);
    return 0;
}
