#include "user_import.h"

#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/path_rule.h"
#include "db/database.h"
#include "editor/schedule.h"
#include "setup/user_export.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/row_check.h"
#include "users/schema.h"
#include "users/user_warnings.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace gb {
namespace {

constexpr int FieldCount = static_cast<int>(SavedColumnCount);
// The remark is the one field that may hold ";" and line breaks: the fields before it and after it are counted
// from the two ends of the record.
constexpr int RemarkField = 10;
constexpr int FieldsAfterRemark = FieldCount - RemarkField - 1;
constexpr int FirstDayField = FieldCount - Days;
constexpr std::size_t RadioNameColumn = 2;
constexpr std::size_t RemarkColumn = RemarkField;
constexpr std::size_t LevelColumn = 12;
constexpr const char* Importing = "het importeren van de gebruikers";

// The characters of bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr std::array<char32_t, 32> HighControls
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr char32_t Replacement = 0xFFFD;

template<typename Text> void AppendUtf8(std::string_view bytes, Text& out)
{
    if (std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.append(bytes.data(), bytes.size()); // plain ASCII is the same in both
        return;
    }
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char32_t code = byte;
        if (byte < 0x80) {
            out += c;
            continue;
        }
        if (byte < 0xA0) {
            code = HighControls[byte - 0x80] ? HighControls[byte - 0x80] : Replacement;
        }
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || i + length > text.size()) {
            return false;
        }
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The text of a field, in UTF-8: as it stands in a file that is UTF-8 already, else from Windows-1252.
template<typename Text> void AppendText(std::string_view bytes, bool utf8, Text& out)
{
    if (utf8) {
        out.append(bytes.data(), bytes.size());
    } else {
        AppendUtf8(bytes, out);
    }
}

// How often `c` occurs in `text`, found with memchr rather than byte by byte.
int CountOf(std::string_view text, char c)
{
    int count = 0;
    for (auto at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1)) {
        ++count;
    }
    return count;
}

// NOCASE's view of a name: ASCII letters in lower case, everything else as it is.
std::string NameKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

SecretString ReadWhole(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    SecretString content;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        content.reserve(static_cast<std::size_t>(info.st_size)); // no copies left behind as it grows
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            sodium_memzero(buffer, sizeof buffer);
            ::close(fd);
            ThrowFileError("Kan het bestand niet lezen", path, error);
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    sodium_memzero(buffer, sizeof buffer);
    ::close(fd);
    return content;
}

// The day field, trimmed, when it is 24 characters "0"/"1".
std::optional<std::string_view> ReadDay(std::string_view field)
{
    const std::string_view day = TrimmedView(field);
    if (day.size() != HoursPerDay || !std::ranges::all_of(day, [](char c) { return c == '0' || c == '1'; })) {
        return std::nullopt;
    }
    return day;
}

std::string FieldsText(int separators)
{
    return std::to_string(separators + 1) + " van de " + std::to_string(FieldCount);
}

// Why `text` (lines joined by LF) is no whole user, or nothing when it is one: at least 20 fields, the last seven
// of them days and no other field a day, a line break in the remark only. `separators` receives the places of the
// ";" in `text`.
std::optional<std::string> Malformation(std::string_view text, std::vector<std::size_t>& separators)
{
    separators.clear();
    for (auto at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1)) {
        separators.push_back(at);
    }
    const std::size_t count = separators.size();
    if (count < FieldCount - 1) {
        return "te weinig velden (" + FieldsText(static_cast<int>(count)) + ")";
    }
    const auto field = [&](std::size_t index) {
        const std::size_t begin = index == 0 ? 0 : separators[index - 1] + 1;
        const std::size_t end = index < count ? separators[index] : text.size();
        return text.substr(begin, end - begin);
    };
    const std::string more = count > FieldCount - 1 ? " (de regel houdt " + std::to_string(count + 1) + " velden)" : "";
    for (int day = Days - 1; day >= 0; --day) {
        if (!ReadDay(field(count - (Days - 1) + day))) {
            return "het veld " + std::string(DayFieldsSave[day]) + " bevat geen 24 tekens \"0\" of \"1\"" + more;
        }
    }
    int days = Days;
    for (std::size_t index = 0; index + Days <= count; ++index) {
        days += ReadDay(field(index)) ? 1 : 0;
    }
    if (days > Days) {
        return std::to_string(days)
            + " velden van 24 tekens \"0\" of \"1\" in plaats van 7: de regel houdt meer dan een gebruiker in" + more;
    }
    if (text.find('\n', separators[count - FieldsAfterRemark]) != std::string_view::npos) {
        return "een regeleinde na de opmerking";
    }
    return std::nullopt;
}

// One record of the file: a whole user, on one line or on several where its remark holds line breaks, or a line
// that is refused on its own.
struct Record
{
    int line = 0;
    int lines = 1;
    std::optional<std::string> refusal; // the reason, when the line is refused
    SecretString text; // a whole user: its lines joined by LF, as the remark stores its line breaks
    std::vector<std::size_t> separators; // of a whole user
};

// Splits the file into records. A line ends in CR LF, LF or CR. A line of blanks between records is skipped. Lines
// are joined only where the remark of a user holds line breaks: the first holds the ten fields before the remark,
// the lines between hold fewer than nine separators, the last holds the nine fields after the remark, and together
// they are a whole user (see Malformation). Any other line ends the joining (a whole user by itself, or a line of
// nine separators or more that does not finish the user): the first line is then refused on its own, and the lines
// after it are read again as records of their own. So each line is joined at most once, and read again at most
// once.
class RecordReader
{
public:
    explicit RecordReader(std::string_view content)
        : m_content(content)
    { }

    bool Next(Record& record)
    {
        std::string_view line;
        do {
            if (!NextLine(line)) {
                return false;
            }
        } while (TrimmedView(line).empty());
        record.line = m_line;
        record.lines = 1;
        record.refusal.reset();
        record.text.assign(line);
        const int separators = CountOf(line, ';');
        if (separators < RemarkField) {
            record.refusal = "te weinig velden (" + FieldsText(separators) + ")";
            return true;
        }
        const auto alone = Malformation(record.text, record.separators);
        if (!alone) {
            return true;
        }
        const std::size_t afterFirst = m_position;
        const int firstLine = m_line;
        const auto refuse = [&](std::string reason) {
            record.refusal = separators >= FieldCount - 1 ? *alone : std::move(reason);
            record.lines = 1;
            record.text.assign(line);
            m_position = afterFirst; // the lines after it are records of their own
            m_line = firstLine;
            return true;
        };
        const std::string cut = "onvolledig: " + FieldsText(separators) + " velden";
        std::string_view next;
        for (;;) {
            if (!NextLine(next)) {
                return refuse(cut + ", en het bestand eindigt voor de gebruiker af is");
            }
            const int more = CountOf(next, ';');
            if (more >= FieldCount - 1) {
                return refuse(cut + ", en regel " + std::to_string(m_line) + " begint een andere gebruiker");
            }
            record.text += '\n';
            record.text += next;
            ++record.lines;
            if (more < FieldsAfterRemark) {
                continue; // a line of the remark: the last line holds the nine fields after it
            }
            // This line ends the user, or the joining: so each line is joined, and checked, once.
            const auto malformed = Malformation(record.text, record.separators);
            if (!malformed) {
                return true;
            }
            if (more >= RemarkField) {
                return refuse(cut + ", en regel " + std::to_string(m_line) + " begint een andere gebruiker");
            }
            return refuse(cut + ", en met de regels erna is het geen geldige gebruiker (" + *malformed + ")");
        }
    }

private:
    bool NextLine(std::string_view& line)
    {
        if (m_position >= m_content.size()) {
            return false;
        }
        const auto end = m_content.find_first_of("\r\n", m_position);
        line = m_content.substr(m_position, end == std::string_view::npos ? std::string_view::npos : end - m_position);
        m_position = end == std::string_view::npos ? m_content.size() : end + 1;
        if (end != std::string_view::npos && m_content[end] == '\r' && m_position < m_content.size()
            && m_content[m_position] == '\n') {
            ++m_position; // CR LF
        }
        ++m_line;
        return true;
    }

    std::string_view m_content;
    std::size_t m_position = 0;
    int m_line = 0;
};

// The twenty fields of a whole user: the ten before the remark, the nine after it, and the remark with whatever
// separators lie between them.
std::array<std::string_view, SavedColumnCount> SplitFields(const Record& record)
{
    const std::string_view text(record.text);
    const std::vector<std::size_t>& separators = record.separators;
    const auto between = [&](std::size_t from, std::size_t to) {
        const std::size_t begin = from == 0 ? 0 : separators[from - 1] + 1;
        const std::size_t end = to < separators.size() ? separators[to] : text.size();
        return text.substr(begin, end - begin);
    };
    std::array<std::string_view, SavedColumnCount> fields;
    for (std::size_t field = 0; field < RemarkField; ++field) {
        fields[field] = between(field, field);
    }
    const std::size_t afterRemark = separators.size() - FieldsAfterRemark;
    fields[RemarkField] = between(RemarkField, afterRemark);
    for (std::size_t field = 0; field < FieldsAfterRemark; ++field) {
        fields[RemarkField + 1 + field] = between(afterRemark + 1 + field, afterRemark + 1 + field);
    }
    return fields;
}

// Fills `form` from the fields of a whole user.
void FillForm(const std::array<std::string_view, SavedColumnCount>& fields, bool utf8, UserForm& form)
{
    const std::array<std::string*, PasswordColumn> texts
        = {&form.voornaam, &form.achternaam, &form.radionaam, &form.adres,   &form.postcode, &form.gemeente,
           &form.tel,      &form.gsm,        &form.email,     &form.funktie, &form.opmerking};
    for (std::size_t field = 0; field < texts.size(); ++field) {
        AppendText(fields[field], utf8, *texts[field]);
    }
    form.paswoord.reserve(fields[PasswordColumn].size() * 3); // room for every character: no copy left behind
    AppendText(fields[PasswordColumn], utf8, form.paswoord);
    AppendText(fields[PasswordColumn + 1], utf8, form.level);
    DayViews days;
    for (int day = 0; day < Days; ++day) {
        days[day] = TrimmedView(fields[FirstDayField + day]); // a whole user's days are days
    }
    form.hours = GridFromDays(days);
}

// Whether the stored remark is `read`, the line breaks of the file (LF) standing for any stored line break (CR LF,
// CR or LF): a remark that the editor or an older program stored with CR LF is not changed by its own export.
bool SameRemark(std::string_view stored, std::string_view read)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < stored.size(); ++i, ++at) {
        if (stored[i] == '\r') {
            if (i + 1 < stored.size() && stored[i + 1] == '\n') {
                ++i;
            }
            if (at >= read.size() || read[at] != '\n') {
                return false;
            }
        } else if (at >= read.size() || read[at] != stored[i]) {
            return false;
        }
    }
    return at == read.size();
}

std::string Quote(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// `text` as it comes back from an export: each character beyond Windows-1252 a "?".
std::string ExportForm(std::string_view text)
{
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(text);
    }
    return FromWindows1252(ToWindows1252(text));
}

// Whether the file's value of `column` is the stored value, as it stands or as the export wrote it: a character
// the export had to write as "?" does not change the stored value.
bool SameText(std::size_t column, std::string_view stored, std::string_view read)
{
    const auto same
        = [&](std::string_view value) { return column == RemarkColumn ? SameRemark(value, read) : value == read; };
    return same(stored) || (read.find('?') != std::string_view::npos && same(ExportForm(stored)));
}

// Whether the stored password unscrambles to `plain`, or to a password that the export wrote as `plain` (a
// character beyond Windows-1252 as "?"). One that cannot be unscrambled is replaced.
bool SamePassword(std::optional<std::string_view> stored, std::string_view plain, const Encryptie& scrambler)
{
    if (!stored || stored->empty()) {
        return false;
    }
    try {
        std::string old = scrambler.Ontsleutel(std::string(*stored));
        bool same = old == plain;
        if (!same && plain.find('?') != std::string_view::npos) {
            std::string written = ToWindows1252(old);
            std::string exported = FromWindows1252(written);
            same = exported == plain;
            sodium_memzero(written.data(), written.capacity());
            sodium_memzero(exported.data(), exported.capacity());
        }
        sodium_memzero(old.data(), old.capacity());
        return same;
    } catch (const ScrambleError&) {
        return false;
    }
}

// The plan's reading of the file and of the table.
class Planner
{
public:
    Planner(const Encryptie& scrambler, bool replaceAll)
        : m_scrambler(scrambler)
        , m_replaceAll(replaceAll)
    { }

    // The export writes Windows-1252; a file that an editor saved again as UTF-8 (with its byte-order mark, or
    // well-formed UTF-8 holding characters beyond ASCII, which Windows-1252 text practically never is) is read as
    // UTF-8, so that "Chloé" stays Chloé and matches the stored user.
    void Read(const std::string& path, const SecretString& whole)
    {
        std::string_view content(whole);
        if (content.find('\0') != std::string_view::npos) {
            throw FileError("Het bestand \"" + path
                            + "\" is geen export van gebruikers (het is geen tekst); er is niets ingelezen.");
        }
        constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
        if (content.starts_with(ByteOrderMark)) {
            content.remove_prefix(ByteOrderMark.size());
            m_utf8 = true;
        } else {
            m_utf8 = IsUtf8(content)
                && std::ranges::any_of(content, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        }
        // A user per line, mostly: room for that many, so that nothing is moved as the plan grows.
        const auto lines = static_cast<std::size_t>(CountOf(content, '\n')) + 1;
        m_plan.items.reserve(lines);
        m_plan.values.reserve(lines);
        m_byName.reserve(lines);
        RecordReader reader(content);
        Record record;
        while (reader.Next(record)) {
            if (record.refusal) {
                RefuseDamaged(record);
            } else {
                Check(record);
            }
        }
    }

    void Match(const std::string& databaseFile)
    {
        RecordSource users;
        users.DatabaseName(databaseFile);
        users.Statement(sql::ById);
        users.Refresh();
        std::array<std::size_t, SavedColumnCount> columns {};
        for (std::size_t column = 0; column < SavedColumnCount; ++column) {
            columns[column] = *users.ColumnIndex(UserColumns[column]);
        }
        const std::size_t nameColumn = columns[RadioNameColumn];
        for (std::size_t row = 0; row < static_cast<std::size_t>(users.RecordCount()); ++row) {
            if (users.Vanished(row)) {
                continue;
            }
            const std::string_view name = users.Cell(row, nameColumn).value_or("");
            const std::string key = NameKey(name);
            auto found = m_byName.find(key);
            const bool exact = found != m_byName.end();
            if (!exact && m_questionMarks) {
                found = m_byName.find(NameKey(ExportForm(name)));
            }
            if (found == m_byName.end()) {
                if (m_replaceAll && !m_namedOnRefusedLines.contains(key)) {
                    m_plan.removed.emplace_back(users.IdAt(row), std::string(name));
                }
                continue;
            }
            const std::size_t index = found->second;
            ImportItem& item = m_plan.items[index];
            if (item.id != 0) {
                const bool lossy = !item.exportedAs.empty();
                if (exact == lossy) {
                    if (!exact) {
                        continue; // the user whose name is spelled as in the file is the one
                    }
                    // ... and takes the place of one whose name only came out so in an export
                    item.id = 0;
                    item.radionaam = item.exportedAs;
                    item.exportedAs.clear();
                    item.changedFields.clear();
                    m_furtherMatches.erase(index);
                } else {
                    m_furtherMatches[index].push_back(users.IdAt(row));
                    continue;
                }
            }
            item.id = users.IdAt(row);
            if (!exact) {
                item.exportedAs = item.radionaam;
                item.radionaam = name;
            }
            const ImportValues& values = m_plan.values[index];
            for (std::size_t column = 0; column < SavedColumnCount; ++column) {
                const auto stored = users.Cell(row, columns[column]);
                if (column == PasswordColumn ? !SamePassword(stored, values[column], m_scrambler)
                                             : !stored || !SameText(column, *stored, values[column])) {
                    item.changedFields.emplace_back(UserColumns[column]);
                    item.storedValues.emplace_back(stored ? std::optional<std::string>(*stored) : std::nullopt);
                }
            }
        }
    }

    ImportPlan Finish()
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_plan.items.size(); ++i) {
            ImportItem& item = m_plan.items[i];
            if (const auto further = m_furtherMatches.find(i); further != m_furtherMatches.end()) {
                std::string ids = std::to_string(item.id);
                for (const long long id : further->second) {
                    ids += ", " + std::to_string(id);
                }
                const std::string& named = item.exportedAs.empty() ? item.radionaam : item.exportedAs;
                Refuse(item.line, "radionaam " + Quote(named) + " hoort bij meer dan een gebruiker (id " + ids + ")",
                       item.lines);
                continue;
            }
            if (item.id != 0) {
                item.change = item.changedFields.empty() ? ImportChange::Unchanged : ImportChange::Changed;
            }
            if (item.change == ImportChange::Unchanged) {
                m_plan.values[i] = ImportValues();
            }
            if (kept != i) {
                m_plan.items[kept] = std::move(item);
                m_plan.values[kept] = std::move(m_plan.values[i]);
            }
            ++kept;
        }
        m_plan.items.resize(kept);
        m_plan.values.resize(kept);
        if (RefusesAll(m_plan)) {
            m_plan.removed.clear(); // a file that is wholly damaged names nobody: it removes nobody either
        }
        std::ranges::stable_sort(m_plan.refused, {}, &RefusedLine::line);
        return std::move(m_plan);
    }

private:
    void Refuse(int line, std::string reason, int lines = 1)
    {
        m_plan.refused.push_back({line, std::move(reason), lines});
    }

    // A damaged line still names a user, as far as it goes: that user is not to be removed for it.
    void RefuseDamaged(Record& record)
    {
        const std::string_view text(record.text);
        std::size_t begin = 0;
        for (int field = 0; field < static_cast<int>(RadioNameColumn) && begin != std::string_view::npos; ++field) {
            begin = text.find(';', begin);
            begin = begin == std::string_view::npos ? begin : begin + 1;
        }
        if (begin != std::string_view::npos) {
            std::string name;
            AppendText(TrimmedView(text.substr(begin, text.find(';', begin) - begin)), m_utf8, name);
            if (!name.empty()) {
                m_namedOnRefusedLines.insert(NameKey(name));
            }
        }
        Refuse(record.line, std::move(*record.refusal));
    }

    void Check(const Record& record)
    {
        UserForm form;
        FillForm(SplitFields(record), m_utf8, form);
        const std::string key = NameKey(TrimmedView(form.radionaam));
        if (const auto missing = FirstMissing(form)) {
            if (!key.empty()) {
                m_namedOnRefusedLines.insert(key);
            }
            Refuse(record.line, missing->message, record.lines);
            return;
        }
        const auto [earlier, added] = m_byName.try_emplace(key, m_plan.items.size());
        if (!added) {
            Refuse(record.line,
                   "radionaam " + Quote(Trimmed(form.radionaam)) + " staat al op regel "
                       + std::to_string(m_plan.items[earlier->second].line),
                   record.lines);
            return;
        }
        const SavedValues saved(form);
        m_questionMarks = m_questionMarks || saved.values[RadioNameColumn].find('?') != std::string::npos;
        m_plan.items.push_back({ImportChange::New, 0, saved.values[RadioNameColumn], {}, record.line, record.lines});
        m_plan.values.emplace_back(saved);
    }

    const Encryptie& m_scrambler;
    bool m_replaceAll;
    bool m_utf8 = false;
    bool m_questionMarks = false; // a name of the file holds "?": it may have lost characters in an export
    ImportPlan m_plan;
    std::unordered_map<std::string, std::size_t> m_byName; // name key -> item
    std::unordered_set<std::string> m_namedOnRefusedLines; // never removed by replaceAll
    std::unordered_map<std::size_t, std::vector<long long>> m_furtherMatches; // item -> ids beyond the first
};

using Statement = std::unique_ptr<db::Statement>;

// One write connection to the database for the import's transaction. Every failure of the door becomes the Dutch
// DatabaseError of the import.
class ImportConnection
{
public:
    explicit ImportConnection(const std::string& path)
        : m_path(path)
    {
        db::Target target;
        try {
            target = db::Locate(path);
        } catch (const db::Error& failure) {
            Fail(failure);
        }
        std::error_code error;
        if (target.engine == db::Engine::SQLite && !std::filesystem::is_regular_file(path, error)) {
            throw DatabaseError(DatabaseError::Kind::FileMissing, "De database " + Quote(path) + " bestaat niet.");
        }
        if (target.engine == db::Engine::SQLite) {
            WriteTarget(path, LinkScope::SameFolder);
        }
        try {
            m_db = db::Open(target, db::OpenOptions {});
            constexpr int BusyTimeoutMs = 8000;
            m_db->BusyTimeout(BusyTimeoutMs);
            m_db->CacheSize(65536);
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }
    ImportConnection(const ImportConnection&) = delete;
    ImportConnection& operator=(const ImportConnection&) = delete;

    void Begin()
    {
        try {
            m_db->Begin();
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }
    void Commit()
    {
        try {
            m_db->Commit();
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }
    void Rollback() { m_db->Rollback(); }

    void Prepare(const std::string& sql, Statement& statement)
    {
        try {
            statement = m_db->Prepare(sql);
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }

    // Runs a bound write and clears it (its values unbound) for the next values.
    void Run(Statement& statement)
    {
        try {
            statement->Step();
            statement->Reset();
            statement->ClearBindings();
        } catch (const db::Error& failure) {
            statement->Reset();
            statement->ClearBindings();
            Fail(failure);
        }
    }

    // Steps through the rows of a query; false (and reset) after the last.
    bool Next(Statement& statement)
    {
        try {
            if (statement->Step()) {
                return true;
            }
        } catch (const db::Error& failure) {
            Fail(failure);
        }
        statement->Reset();
        return false;
    }

    db::Connection& Connection() const { return *m_db; }
    const std::string& Path() const { return m_path; }

    // Drops the indexes of the table and returns the statements that make them again.
    std::vector<std::string> DropIndexes()
    {
        try {
            return m_db->DropIndexes("Users");
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }

    void Execute(const std::string& sql)
    {
        try {
            m_db->Execute(sql);
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }

    std::int64_t Changes() const { return m_db->Changes(); }
    std::int64_t LastInsertId() const
    {
        try {
            return m_db->LastInsertId();
        } catch (const db::Error& failure) {
            Fail(failure);
        }
    }
    db::Engine Engine() const { return m_db->engine(); }

    [[noreturn]] void Fail(const db::Error& failure) const { ThrowDatabaseError(failure, m_path, Importing); }

    // Names the file, or the server and database where there is no file.
    [[noreturn]] void Moved(const std::string& what) const
    {
        const std::string location = m_db->Location();
        throw DatabaseError(DatabaseError::Kind::Other,
                            "De database " + (location.empty() ? Quote(m_path) : "op " + location)
                                + " is gewijzigd sinds het bestand werd ingelezen: " + what
                                + ". Er is niets geïmporteerd.");
    }

private:
    std::string m_path;
    std::unique_ptr<db::Connection> m_db;
};

// Binds text that stays in place until the statement has run: the engine may take no copy.
void Bind(ImportConnection& db, Statement& statement, int index, std::string_view text)
{
    try {
        statement->Bind(index, text);
    } catch (const db::Error& failure) {
        db.Fail(failure);
    }
}

void Bind(ImportConnection& db, Statement& statement, int index, long long number)
{
    try {
        statement->Bind(index, static_cast<std::int64_t>(number));
    } catch (const db::Error& failure) {
        db.Fail(failure);
    }
}

std::string Scrambled(std::string_view plain, const Encryptie& scrambler)
{
    std::string password(plain);
    std::string scrambled = scrambler.Versleutel(password);
    sodium_memzero(password.data(), password.capacity());
    return scrambled;
}

void Remove(const ImportPlan& plan, ImportConnection& db, ImportCounts& counts, ChangeLogWriter& log)
{
    Statement remove;
    db.Prepare(db::sql::DeleteUser(db.Engine()), remove);
    for (const auto& [id, name] : plan.removed) {
        Bind(db, remove, 1, id);
        db.Run(remove);
        if (db.Changes() != 1) {
            db.Moved("gebruiker " + Quote(name) + " (id " + std::to_string(id) + ") is er niet meer");
        }
        log.Record({ChangeAction::Deleted, id, name, {}, {}});
        ++counts.removed;
    }
}

// Writes the changed columns only; a column bound to Null keeps its value (the import never stores Null).
// The plan's changed user is still as the plan read it in the columns the import writes; otherwise the import
// refuses as a whole, with the facts. Returns the stored values of those columns, for the log.
std::vector<FieldValue> CheckStillAsRead(const ImportItem& item, const ImportValues& values, ImportConnection& db,
                                         Statement& read, const Encryptie& scrambler)
{
    Bind(db, read, 1, item.id);
    if (!db.Next(read)) {
        db.Moved("gebruiker " + Quote(item.radionaam) + " (id " + std::to_string(item.id)
                 + ") is er niet meer of heeft een andere radionaam");
    }
    ReadRow stored;
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        const auto text = read->Text(static_cast<int>(column));
        stored.emplace_back(std::string(UserColumns[column]), text ? FieldValue(std::string(*text)) : std::nullopt);
    }
    read->Reset();
    ReadRow asRead;
    ReadRow ours;
    std::vector<FieldValue> old;
    for (std::size_t i = 0; i < item.changedFields.size(); ++i) {
        const std::string& field = item.changedFields[i];
        asRead.emplace_back(field, item.storedValues[i]);
        const auto column = static_cast<std::size_t>(std::ranges::find(UserColumns, field) - UserColumns.begin());
        ours.emplace_back(field, column == PasswordColumn ? std::nullopt : FieldValue(std::string(values[column])));
        old.push_back(stored[column].second);
    }
    const auto differences = ChangedSinceRead(asRead, stored, ours, &scrambler);
    if (!differences.empty()) {
        db.Moved(ConflictText(item.id, stored[RadioNameColumn].second.value_or(""), differences));
    }
    return old;
}

void Change(const ImportPlan& plan, ImportConnection& db, const Encryptie& scrambler, ImportCounts& counts,
            ChangeLogWriter& log)
{
    std::vector<std::string> columns;
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        columns.emplace_back(UserColumns[column]);
    }
    const int idIndex = FieldCount + 1;
    const int nameIndex = FieldCount + 2;
    // The stored row of a changed user in the columns a save writes, read inside the import's transaction.
    Statement read;
    db.Prepare(db::sql::StoredUser(db.Engine(), columns), read);
    const std::string sql = db::sql::ChangeUnlessNull(db.Engine(), columns);
    Statement update;
    db.Prepare(sql, update);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const ImportItem& item = plan.items[i];
        if (item.change != ImportChange::Changed) {
            continue;
        }
        const std::vector<FieldValue> old = CheckStillAsRead(item, plan.values[i], db, read, scrambler);
        std::vector<FieldValue> now;
        std::string password;
        for (const std::string& field : item.changedFields) {
            const auto column = static_cast<std::size_t>(std::ranges::find(UserColumns, field) - UserColumns.begin());
            const int index = static_cast<int>(column) + 1;
            if (column == PasswordColumn) {
                password = Scrambled(plan.values[i][column], scrambler);
                Bind(db, update, index, password);
                now.emplace_back(password);
            } else {
                Bind(db, update, index, plan.values[i][column]);
                now.emplace_back(std::string(plan.values[i][column]));
            }
        }
        Bind(db, update, idIndex, item.id);
        Bind(db, update, nameIndex, item.radionaam);
        db.Run(update);
        if (db.Changes() != 1) {
            db.Moved("gebruiker " + Quote(item.radionaam) + " (id " + std::to_string(item.id)
                     + ") is er niet meer of heeft een andere radionaam");
        }
        ChangeEntry entry {ChangeAction::Changed, item.id, item.radionaam, {}, {}};
        entry.columns = ChangedColumns(item.changedFields, old, now, &scrambler);
        log.Record(entry);
        ++counts.changed;
    }
}

void Add(const ImportPlan& plan, ImportConnection& db, const Encryptie& scrambler, ImportCounts& counts,
         ChangeLogWriter& log)
{
    std::vector<std::string> columns;
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        columns.emplace_back(UserColumns[column]);
    }
    Statement insert;
    db.Prepare(db::sql::InsertUser(db.Engine(), columns), insert);
    // The names stored now, read in one pass rather than looked up one new user at a time.
    std::unordered_set<std::string> taken;
    std::size_t stored = 0;
    Statement names;
    db.Prepare(db::sql::AllRadionamen(db.Engine()), names);
    while (db.Next(names)) {
        ++stored;
        if (const auto name = names->Text(0)) {
            taken.insert(NameKey(*name));
        }
    }
    const auto added = static_cast<std::size_t>(std::ranges::count(plan.items, ImportChange::New, &ImportItem::change));
    // Building an index from all its rows at once is many times quicker than adding the rows to it one by one:
    // when the table at least doubles, its indexes are dropped and made again, within the same transaction.
    const std::vector<std::string> rebuilt
        = added > 0 && added >= stored ? db.DropIndexes() : std::vector<std::string>();
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const ImportItem& item = plan.items[i];
        if (item.change != ImportChange::New) {
            continue;
        }
        if (taken.contains(NameKey(item.radionaam))) {
            db.Moved("er is intussen een gebruiker " + Quote(item.radionaam) + " bijgekomen");
        }
        const std::string password = Scrambled(plan.values[i][PasswordColumn], scrambler);
        for (std::size_t column = 0; column < SavedColumnCount; ++column) {
            const int index = static_cast<int>(column) + 1;
            if (column == PasswordColumn) {
                Bind(db, insert, index, password);
            } else {
                Bind(db, insert, index, plan.values[i][column]);
            }
        }
        db.Run(insert);
        log.Record({ChangeAction::Added, db.LastInsertId(), item.radionaam, {}, {}});
        ++counts.added;
    }
    for (const std::string& index : rebuilt) {
        db.Execute(index);
    }
}

void AppendSection(std::string& text, const char* title, const std::vector<std::string>& lines)
{
    if (lines.empty()) {
        return;
    }
    text += "\n";
    text += title;
    text += ":\n";
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
}

} // namespace

std::string FromWindows1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    AppendUtf8(bytes, out);
    return out;
}

ImportValues::ImportValues(const SavedValues& saved)
{
    std::size_t size = 0;
    for (const std::string& value : saved.values) {
        size += value.size();
    }
    m_text.reserve(size);
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        m_text += saved.values[column];
        m_ends[column] = static_cast<std::uint32_t>(m_text.size());
    }
}

std::string_view ImportValues::operator[](std::size_t column) const
{
    const std::uint32_t begin = column == 0 ? 0 : m_ends[column - 1];
    return std::string_view(m_text).substr(begin, m_ends[column] - begin);
}

ImportPlan PlanImport(const std::string& exportFile, const std::string& databaseFile, const Encryptie& scrambler,
                      bool replaceAll)
{
    Planner planner(scrambler, replaceAll);
    planner.Read(exportFile, ReadWhole(exportFile));
    planner.Match(databaseFile);
    return planner.Finish();
}

bool Writes(const ImportPlan& plan)
{
    return !plan.removed.empty() || std::ranges::any_of(plan.items, [](const ImportItem& item) {
        return item.change != ImportChange::Unchanged;
    });
}

ImportCounts ApplyImport(const ImportPlan& plan, const std::string& databaseFile, const Encryptie& scrambler,
                         const ChangeAuthor& author)
{
    ImportConnection db(databaseFile);
    ImportCounts counts {0, 0, 0};
    db.Begin();
    try {
        ChangeLogWriter log(db.Connection(), db.Path(), author);
        Remove(plan, db, counts, log);
        Change(plan, db, scrambler, counts, log);
        Add(plan, db, scrambler, counts, log);
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
    return counts;
}

std::string LinesOf(const RefusedLine& refused)
{
    return refused.lines > 1
        ? "regels " + std::to_string(refused.line) + "-" + std::to_string(refused.line + refused.lines - 1)
        : "regel " + std::to_string(refused.line);
}

int RefusedLineCount(const ImportPlan& plan)
{
    int lines = 0;
    for (const RefusedLine& line : plan.refused) {
        lines += line.lines;
    }
    return lines;
}

bool RefusesAll(const ImportPlan& plan)
{
    return plan.items.empty() && !plan.refused.empty();
}

namespace {

// A value in the overview: quoted, on one line.
std::string Shown(std::string_view value)
{
    std::string text = "\"";
    for (const char c : value) {
        text += c == '\r' || c == '\n' ? ' ' : c;
    }
    return text + "\"";
}

} // namespace

std::string DescribePlan(const ImportPlan& plan, bool listUnchanged)
{
    std::vector<std::string> added;
    std::vector<std::string> changed;
    std::vector<std::string> unchanged;
    std::vector<std::string> unchangedShown; // all with `listUnchanged`, else those found by their exported name
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        const ImportItem& item = plan.items[index];
        const std::string user = item.radionaam + " (regel " + std::to_string(item.line)
            + (item.exportedAs.empty() ? ""
                                       : ", in het bestand " + Quote(item.exportedAs)
                       + ": tekens die de export niet kan schrijven zijn er \"?\"")
            + ")";
        switch (item.change) {
            case ImportChange::New:
                added.push_back(user);
                break;
            case ImportChange::Changed: {
                // Each changed column with its stored and its new value; the password only by name.
                std::string fields;
                for (std::size_t f = 0; f < item.changedFields.size(); ++f) {
                    const std::string& field = item.changedFields[f];
                    fields += (fields.empty() ? "" : ", ") + field;
                    const auto column = static_cast<std::size_t>(std::ranges::find(UserColumns, std::string_view(field))
                                                                 - UserColumns.begin());
                    if (column != PasswordColumn && column < SavedColumnCount && f < item.storedValues.size()
                        && index < plan.values.size()) {
                        fields += " " + Shown(item.storedValues[f].value_or("")) + " wordt "
                            + Shown(plan.values[index][column]);
                    }
                }
                changed.push_back(user + ": " + fields);
                break;
            }
            case ImportChange::Unchanged:
                unchanged.push_back(user);
                if (listUnchanged || !item.exportedAs.empty()) {
                    unchangedShown.push_back(user);
                }
                break;
        }
    }
    // Levels the studio software does not know, among the users the import writes.
    std::vector<std::string> unknownLevels;
    for (std::size_t i = 0; i < plan.items.size() && i < plan.values.size(); ++i) {
        if (plan.items[i].change == ImportChange::Unchanged) {
            continue;
        }
        if (const auto warning = UnknownLevelWarning(plan.values[i][LevelColumn])) {
            unknownLevels.push_back(plan.items[i].radionaam + " (regel " + std::to_string(plan.items[i].line)
                                    + "): " + warning->text);
        }
    }
    std::vector<std::string> removed;
    for (const auto& [id, name] : plan.removed) {
        removed.push_back(name + " (id " + std::to_string(id) + ")");
    }
    std::vector<std::string> refused;
    for (const RefusedLine& line : plan.refused) {
        refused.push_back(LinesOf(line) + ": " + line.reason);
    }
    std::string text = "Nieuw: " + std::to_string(added.size()) + ", gewijzigd: " + std::to_string(changed.size())
        + ", ongewijzigd: " + std::to_string(unchanged.size()) + ", te verwijderen: " + std::to_string(removed.size())
        + ", geweigerd: " + std::to_string(RefusedLineCount(plan)) + "\n";
    AppendSection(text, "Nieuwe gebruikers", added);
    AppendSection(text, "Gewijzigde gebruikers", changed);
    AppendSection(text, "Ongewijzigde gebruikers", unchangedShown);
    AppendSection(text, "Te verwijderen gebruikers", removed);
    AppendSection(text, "Geweigerde regels", refused);
    AppendSection(text, "Onbekende toegangsniveaus", unknownLevels);
    return text;
}

} // namespace gb
