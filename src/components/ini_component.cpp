/*
 * Reads and edits INI text as plain strings, keeping every byte it does not change: the byte-order
 * mark, comments, blank lines, line endings and the spacing of other entries. SplitLines records
 * each line with its offsets in the file, and Find locates a section and key among them. Write
 * then splices a new value in at those offsets, adds the key to its section, or appends a new
 * section. IniComponent reads one value through Read and writes a batch of entries in one locked
 * read-modify-write through UpdateFileAtomically.
 */
#include "ini_component.h"

#include "atomic_file.h"
#include "file_error.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace gb {
namespace ini {
namespace {

constexpr std::string_view Blanks = " \t";

// Only spaces and tabs are trimmed; an all-blank text gives an empty view.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    // Bytes are folded with tolower on unsigned char, so section and key names match without
    // regard to ASCII case; views of different length never match.
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// One line of the file: its text without the line ending, and where it starts and ends in the file.
struct Line
{
    std::string_view text;
    size_t begin;
    size_t end; // just past the line ending
};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Where the text starts: past a UTF-8 byte-order mark, which is kept as it is.
size_t TextStart(const std::string& content)
{
    return std::string_view(content).starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

// Lines end at CR LF, at LF, or at a CR alone, as other programs write them.
std::vector<Line> SplitLines(const std::string& content)
{
    // Example: "a\r\nb\rc" gives "a" over [0,3), "b" over [3,5) and "c" over [5,6). A last line
    // without an ending still counts, and an empty text or a lone byte-order mark gives no lines.
    std::vector<Line> lines;
    size_t pos = TextStart(content);
    while (pos < content.size()) {
        const size_t textEnd = std::min(content.find_first_of("\r\n", pos), content.size());
        size_t next = textEnd;
        if (next < content.size()) {
            next += content.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        }
        lines.push_back({std::string_view(content).substr(pos, textEnd - pos), pos, next});
        pos = next;
    }
    return lines;
}

// The name runs to the first ']' and is trimmed; what follows is ignored, so "[ Main ] ; x" names
// "Main". A line with '[' but no ']' is no header.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const auto text = Trim(line);
    if (text.size() < 2 || text.front() != '[') {
        return std::nullopt;
    }
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(text.substr(1, close - 1));
}

bool IsComment(std::string_view line)
{
    const auto text = Trim(line);
    return !text.empty() && (text.front() == ';' || text.front() == '#');
}

// Where a key's line sits and where its value starts within the file.
struct Entry
{
    size_t lineIndex;
    size_t valueBegin; // offset in the file
    size_t valueEnd;
};

struct Location
{
    std::optional<size_t> sectionLine; // the section's header line
    std::optional<size_t> lastEntryLine; // the section's last non-blank line
    std::optional<Entry> entry;
};

// Only the first header with the section's name is searched, up to the next header, and the first
// matching key wins. The value runs from just past the first '=' to the end of the line text,
// spaces included, so "key = v" has the value " v". When the key is absent, the section's lines
// are still reported for Write to insert after.
Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location where;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (const auto name = SectionName(line.text)) {
            if (inSection) {
                break; // a section's entries end at the next header
            }
            inSection = SameName(*name, section);
            if (inSection) {
                where.sectionLine = i;
                where.lastEntryLine = i;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        // Comments count as non-blank, so a new key goes after the last entry or comment, ahead of
        // any trailing blank lines.
        if (!Trim(line.text).empty()) {
            where.lastEntryLine = i;
        }
        if (IsComment(line.text)) {
            continue;
        }
        const auto eq = line.text.find('=');
        if (eq == std::string_view::npos || !SameName(Trim(line.text.substr(0, eq)), key)) {
            continue;
        }
        const size_t valueBegin = line.begin + eq + 1;
        where.entry = Entry {i, valueBegin, line.begin + line.text.size()};
        return where;
    }
    return where;
}

// The file's own line ending (that of its first line), or CR LF for a file of one line or none.
std::string LineEnding(const std::string& content)
{
    // Example: "a\nb" gives "\n" and "a\rb" gives "\r".
    const auto end = content.find_first_of("\r\n");
    if (end == std::string::npos) {
        return "\r\n";
    }
    return content.compare(end, 2, "\r\n") == 0 ? "\r\n" : content.substr(end, 1);
}

bool EndsWithLineEnding(const std::string& content)
{
    // An empty file, or one holding only the byte-order mark, counts as ended, so a new section in
    // it is not preceded by an empty line.
    return content.size() == TextStart(content) || content.back() == '\n' || content.back() == '\r';
}

} // namespace

std::string Read(const std::string& content, const std::string& section, const std::string& key)
{
    const auto lines = SplitLines(content);
    const auto where = Find(lines, section, key);
    // A missing section or key gives an empty string, the same as a key with an empty value.
    if (!where.entry) {
        return {};
    }
    return content.substr(where.entry->valueBegin, where.entry->valueEnd - where.entry->valueBegin);
}

std::vector<std::string> ReadEach(const std::string& content,
                                  const std::vector<std::pair<std::string_view, std::string_view>>& keys)
{
    // The text is split once for all pairs, and each pair follows the rules of Find: first header
    // of that name, first matching key, raw value after '='. The result holds one string per pair
    // in the order of `keys`, empty for any pair not found.
    const auto lines = SplitLines(content);
    // The header lines, in the file's order: a section's entries run from its header to the next one.
    std::vector<std::pair<std::string_view, std::size_t>> headers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            headers.emplace_back(*name, i);
        }
    }
    std::vector<std::string> values;
    values.reserve(keys.size());
    for (const auto& [section, key] : keys) {
        std::string value;
        const auto header
            = std::ranges::find_if(headers, [&wanted = section](const auto& h) { return SameName(h.first, wanted); });
        if (header != headers.end()) {
            // The last section runs to the end of the file.
            const std::size_t end = header + 1 == headers.end() ? lines.size() : (header + 1)->second;
            for (std::size_t i = header->second + 1; i < end; ++i) {
                const auto& line = lines[i];
                if (IsComment(line.text)) {
                    continue;
                }
                const auto eq = line.text.find('=');
                if (eq != std::string_view::npos && SameName(Trim(line.text.substr(0, eq)), key)) {
                    value = line.text.substr(eq + 1);
                    break;
                }
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string Write(const std::string& content, const std::string& section, const std::string& key,
                  const std::string& value)
{
    // A line break in any part would spread the entry over more lines, so it is refused before
    // anything is built.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        throw std::invalid_argument("an INI entry cannot hold a line break");
    }
    const auto lines = SplitLines(content);
    const auto where = Find(lines, section, key);
    const std::string eol = LineEnding(content);
    std::string result;
    result.reserve(content.size() + section.size() + key.size() + value.size() + 8);

    // Only the value bytes are replaced; the key's spelling, the spacing before '=' and the line
    // ending stay as they were.
    if (where.entry) {
        result.append(content, 0, where.entry->valueBegin);
        result += value;
        result.append(content, where.entry->valueEnd);
        return result;
    }
    const std::string entryLine = key + "=" + value + eol;
    if (where.sectionLine) {
        // The new entry goes after the section's last non-blank line; when that line ends the file
        // without a line ending, one is added first. Example: "[a]\r\nx=1" with key y and value 2
        // gives "[a]\r\nx=1\r\ny=2\r\n".
        const auto& after = lines[*where.lastEntryLine];
        const bool lineEnded = after.end > after.begin + after.text.size();
        result.append(content, 0, after.end);
        if (!lineEnded) {
            result += eol;
        }
        result += entryLine;
        result.append(content, after.end);
        return result;
    }
    // There is no such section, so it is appended at the end of the text, with the file's own line
    // ending.
    result = content;
    if (!EndsWithLineEnding(result)) {
        result += eol;
    }
    result += "[" + section + "]" + eol + entryLine;
    return result;
}

} // namespace ini

std::string IniComponent::Value() const
{
    std::error_code error;
    // A missing path, a folder and a file that cannot be read all give an empty value rather than
    // an exception.
    if (m_file.empty() || !std::filesystem::is_regular_file(m_file, error)) {
        return {};
    }
    try {
        return ini::Read(ReadWholeFile(m_file), m_section, m_key);
    } catch (const FileError&) {
        return {};
    }
}

void IniComponent::Value(const std::string& text)
{
    Values({{m_section, m_key, text}});
}

void IniComponent::Values(const std::vector<IniEntry>& entries)
{
    // Every entry is checked before the file is touched, so a refused batch changes nothing and
    // the operator gets a FileError instead of the invalid_argument that ini::Write would throw.
    for (const auto& entry : entries) {
        if (ini::HasLineBreak(entry.section) || ini::HasLineBreak(entry.key) || ini::HasLineBreak(entry.value)) {
            throw FileError("Een waarde met een regeleinde kan niet in \"" + m_file
                            + "\" bewaard worden: ze zou er als meer dan een regel in komen. Er is niets gewijzigd.");
        }
    }
    // All entries are written in one update under the file's lock, in order, so a later entry for
    // the same section and key overrides an earlier one. The file gets owner-only permissions when
    // m_ownerOnly is set.
    UpdateFileAtomically(
        m_file,
        [&](std::string content) {
            for (const auto& entry : entries) {
                content = ini::Write(content, entry.section, entry.key, entry.value);
            }
            return content;
        },
        m_ownerOnly ? FileAccess::OwnerOnly : FileAccess::Shared);
}

} // namespace gb
