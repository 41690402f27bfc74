#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gb {

// One INI file entry addressed by file, section and key, the way the windows use it: set IniFile, then
// Section, then Key, then read or write Value. Each setting keeps its value until it is set again.
//
// Reading never fails: a missing file, section or key reads as "". Names match without regard to case.
// A write changes only its own entry and keeps every other byte of the file (comments, blank lines, other
// sections and keys, their order, case and line endings); it creates the file, section or key when missing,
// and is on disk, replaced atomically, when it returns. A write that fails throws FileError, and so does a
// value (or name) holding CR or LF, which would turn into lines of its own.
struct IniEntry
{
    std::string section;
    std::string key;
    std::string value;
};

class IniComponent
{
public:
    void IniFile(const std::string& path) { m_file = path; }
    const std::string& IniFile() const { return m_file; }
    void Section(const std::string& name) { m_section = name; }
    const std::string& Section() const { return m_section; }
    void Key(const std::string& name) { m_key = name; }
    const std::string& Key() const { return m_key; }

    std::string Value() const;
    void Value(const std::string& text);
    void Value(int number) { Value(std::to_string(number)); }
    // Writes the entries in their order into IniFile, as that many writes of Value would, but with one read and
    // one atomic write of the file. Section and Key keep their values.
    void Values(const std::vector<IniEntry>& entries);

    // Files written by this instance are restricted to their owner (for files that hold secrets).
    void SetOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

private:
    std::string m_file;
    std::string m_section;
    std::string m_key;
    bool m_ownerOnly = false;
};

// The text-level work behind IniComponent, on a file's contents in memory.
namespace ini {
// The value of `key` in `section`, or "" when either is missing.
std::string Read(const std::string& content, const std::string& section, const std::string& key);
// The values of the (section, key) pairs of `keys`, each as Read gives it, with the text split into lines once.
std::vector<std::string> ReadEach(const std::string& content,
                                  const std::vector<std::pair<std::string_view, std::string_view>>& keys);
// Whether `text` holds CR or LF, which no section name, key or value may.
bool HasLineBreak(std::string_view text);
// `content` with `key` in `section` set to `value`; everything else unchanged. Throws std::invalid_argument
// when one of the three holds a line break.
std::string Write(const std::string& content, const std::string& section, const std::string& key,
                  const std::string& value);
} // namespace ini

} // namespace gb
