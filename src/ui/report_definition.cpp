/*
 * Turns a line-based report definition text into a ReportDefinition, then runs it against an
 * SQLite file to produce ReportData. ParseReportDefinition reads "name = value" lines. Parser
 * carries the file name and current line number for error messages, and its Column method handles
 * the "caption | field | width | align" form. RunReport opens the database read-only through
 * Database and runs each section's query into a QueryResult of text cells keyed by lower-cased
 * column name. It then walks the rows once, emitting group titles, rows, group footers, the empty
 * text and the section footer, with Fill expanding the templates and every failure surfacing as
 * ReportError.
 */
#include "report_definition.h"

#include "components/atomic_file.h"
#include "components/file_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sstream>
#include <string_view>

namespace gb {
namespace {

std::string Trim(std::string_view text)
{
    // Only spaces, tabs and carriage returns are stripped, so a Windows line end left by getline
    // goes away and an all-blank text gives "". Once a first kept character exists,
    // find_last_not_of also finds one, so the length is at least 1.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

std::vector<std::string> SplitColumns(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    // Each '|'-separated piece is trimmed, so "Naam | naam | 20" gives "Naam", "naam" and "20"; an
    // empty text gives no parts at all.
    while (std::getline(in, part, '|')) {
        parts.push_back(Trim(part));
    }
    return parts;
}

// Holds a reference to the caller's file name, so a Parser must not outlive it;
// ParseReportDefinition advances lineNumber before each line so that Fail can name it.
struct Parser
{
    const std::string& fileName;
    int lineNumber = 0;

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ReportError(ReportError::BadReportFile,
                          "Fout in rapportdefinitie \"" + fileName + "\", regel " + std::to_string(lineNumber) + ": "
                              + what);
    }

    ReportColumn Column(const std::string& value) const
    {
        const auto parts = SplitColumns(value);
        // Two to four parts are allowed and the field may not be empty, though the caption may be;
        // "Bedrag | bedrag | 15 | right" fills all four members.
        if (parts.size() < 2 || parts.size() > 4 || parts[1].empty()) {
            Fail("een kolom is \"titel | veld | breedte | right\".");
        }
        ReportColumn column {parts[0], parts[1]};
        if (parts.size() > 2) {
            const auto& width = parts[2];
            // The width must be a whole positive number that uses all of its text: "12" passes,
            // "12px" stops early at the "p", and "0" or "-3" fail the positive test. Without a
            // width part, the default from ReportColumn stays.
            const auto result = std::from_chars(width.data(), width.data() + width.size(), column.width);
            if (result.ec != std::errc() || result.ptr != width.data() + width.size() || column.width <= 0) {
                Fail("ongeldige kolombreedte \"" + width + "\".");
            }
        }
        if (parts.size() > 3) {
            // Only these exact lower-case words are accepted; "left" leaves alignRight false.
            if (parts[3] != "right" && parts[3] != "left") {
                Fail("uitlijning is \"left\" of \"right\".");
            }
            column.alignRight = parts[3] == "right";
        }
        return column;
    }
};

} // namespace

ReportDefinition ParseReportDefinition(const std::string& text, const std::string& fileName)
{
    // Title and orientation may appear anywhere, even after sections. A repeated key overwrites
    // the earlier value, except "section", which starts a new section, and "column", which
    // appends.
    ReportDefinition definition;
    Parser parser {fileName};
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++parser.lineNumber;
        const std::string trimmed = Trim(line);
        // Blank lines and lines whose first non-blank character is '#' are skipped but still
        // counted, so error messages keep the file's own line numbers.
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos) {
            parser.Fail("verwacht \"naam = waarde\".");
        }
        // The key ends at the first '=', so a value may itself contain '=': "query = SELECT a FROM
        // t WHERE b = 1" gives key "query" and the whole SELECT as its value.
        const std::string key = Trim(std::string_view(trimmed).substr(0, eq));
        const std::string value = Trim(std::string_view(trimmed).substr(eq + 1));
        if (key == "title") {
            definition.title = value;
        } else if (key == "orientation") {
            if (value != "portrait" && value != "landscape") {
                parser.Fail("orientation is \"portrait\" of \"landscape\".");
            }
            definition.landscape = value == "landscape";
        } else if (key == "section") {
            // Every later section key goes to this most recently opened section.
            definition.sections.emplace_back().heading = value;
        } else if (definition.sections.empty()) {
            // A section key before any "section = ..." line has nowhere to go.
            parser.Fail("\"" + key + "\" hoort bij een sectie; begin die met \"section = ...\".");
        } else {
            auto& section = definition.sections.back();
            if (key == "query") {
                section.query = value;
            } else if (key == "group") {
                section.group = value;
            } else if (key == "group-title") {
                section.groupTitle = value;
            } else if (key == "group-footer") {
                section.groupFooter = value;
            } else if (key == "footer") {
                section.footer = value;
            } else if (key == "empty") {
                section.empty = value;
            } else if (key == "column") {
                section.columns.push_back(parser.Column(value));
            } else {
                parser.Fail("onbekende naam \"" + key + "\".");
            }
        }
    }
    // Checked only after the whole text is read, because a section's query and columns may come on
    // any later line; these messages name the section instead of a line. A file with only a title
    // fails on the second check.
    for (const auto& section : definition.sections) {
        if (section.query.empty() || section.columns.empty()) {
            throw ReportError(ReportError::BadReportFile,
                              "Rapportdefinitie \"" + fileName + "\": sectie \"" + section.heading
                                  + "\" heeft geen query of kolommen.");
        }
    }
    if (definition.sections.empty()) {
        throw ReportError(ReportError::BadReportFile, "Rapportdefinitie \"" + fileName + "\" heeft geen secties.");
    }
    return definition;
}

ReportDefinition LoadReportDefinition(const std::string& path)
{
    try {
        // A failure to read the file becomes a ReportError with the same message, so callers catch
        // only that one type.
        return ParseReportDefinition(ReadWholeFile(path), path);
    } catch (const FileError& error) {
        throw ReportError(ReportError::BadReportFile, error.what());
    }
}

namespace {

// The rows of one query, Null as "".
struct QueryResult
{
    // emplace keeps the first index when a query yields two columns whose names match
    // case-insensitively, so such a name refers to the leftmost one.
    std::map<std::string, std::size_t> columnOf; // lower-case name to index
    std::vector<std::vector<std::string>> rows;
};

std::string Lower(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class Database
{
public:
    explicit Database(const std::string& file)
        : m_file(file)
    {
        std::error_code error;
        // Checked first so that a missing file gets its own message naming it, instead of SQLite's
        // text.
        if (!std::filesystem::is_regular_file(file, error)) {
            throw ReportError(ReportError::BadDataFile, "Het gegevensbestand \"" + file + "\" bestaat niet.");
        }
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            Fail(ReportError::BadDataFile);
        }
        // A locked database is waited on for up to five seconds before a step reports busy.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QueryResult Run(const std::string& query)
    {
        sqlite3_stmt* statement = nullptr;
        // Only the first SQL statement of the text is prepared; anything after it is not run.
        if (sqlite3_prepare_v2(m_db, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            Fail(ReportError::BadQuery);
        }
        QueryResult result;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            result.columnOf.emplace(Lower(sqlite3_column_name(statement, c)), c);
        }
        int rc;
        // Every value is read as text, so numbers arrive in SQLite's text form. A NULL, for which
        // sqlite3_column_text gives a null pointer, becomes "".
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            auto& row = result.rows.emplace_back();
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(text ? text : "");
            }
        }
        // The statement is finalised before the result code is judged, so a failing step does not
        // leave it open; the error text is still read from the connection.
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            Fail(ReportError::BadQuery);
        }
        return result;
    }

private:
    // Never returns. The number chooses between BadDataFile and BadQuery, and the message adds the
    // file name and SQLite's last error text.
    [[noreturn]] void Fail(int number)
    {
        throw ReportError(number, "Het rapport kan \"" + m_file + "\" niet lezen: " + sqlite3_errmsg(m_db) + ".");
    }

    std::string m_file;
    sqlite3* m_db = nullptr;
};

// Group values compare as SQLite's NOCASE does, so that groups follow the query's ORDER BY ... COLLATE NOCASE.
bool SameText(const std::string& a, const std::string& b)
{
    // Both texts are lower-cased byte by byte, so "Utrecht" and "UTRECHT" fall into one group.
    return Lower(a) == Lower(b);
}

std::size_t FieldIndex(const QueryResult& result, const std::string& field, const std::string& heading)
{
    // The lookup is case-insensitive, so field "Naam" finds column "naam"; an unknown field throws
    // BadQuery naming the section.
    const auto found = result.columnOf.find(Lower(field));
    if (found == result.columnOf.end()) {
        throw ReportError(ReportError::BadQuery,
                          "Sectie \"" + heading + "\" van het rapport gebruikt een onbekend veld \"" + field + "\".");
    }
    return found->second;
}

// Fills {count}, {sum:field} and {field} for rows [first, last) of `result`.
std::string Fill(const std::string& pattern, const QueryResult& result, std::size_t first, std::size_t last,
                 const std::string& heading)
{
    std::string out;
    std::size_t pos = 0;
    // Text outside braces is copied unchanged, and an opening brace without a later closing one
    // copies the rest of the pattern literally. Example over rows [2, 5): "{count} regels, totaal
    // {sum:bedrag}" with bedrag values "10", "x" and "7" gives "3 regels, totaal 17", because text
    // that does not start with a number leaves its value at 0.
    while (pos < pattern.size()) {
        const auto open = pattern.find('{', pos);
        const auto close = open == std::string::npos ? std::string::npos : pattern.find('}', open);
        if (close == std::string::npos) {
            out.append(pattern, pos);
            break;
        }
        out.append(pattern, pos, open - pos);
        const std::string name = pattern.substr(open + 1, close - open - 1);
        if (name == "count") {
            out += std::to_string(last - first);
        } else if (name.starts_with("sum:")) {
            const std::size_t column = FieldIndex(result, name.substr(4), heading);
            long long sum = 0;
            for (std::size_t row = first; row < last; ++row) {
                long long value = 0;
                const auto& text = result.rows[row][column];
                std::from_chars(text.data(), text.data() + text.size(), value);
                sum += value;
            }
            out += std::to_string(sum);
        } else if (first < last) {
            out += result.rows[first][FieldIndex(result, name, heading)];
        }
        pos = close + 1;
    }
    return out;
}

} // namespace

ReportData RunReport(const ReportDefinition& definition, const std::string& databaseFile)
{
    // The database is opened once and shared by all sections; its destructor closes it when
    // RunReport returns or throws.
    Database database(databaseFile);
    ReportData data {definition.title, definition.landscape, {}};
    for (const auto& sectionDefinition : definition.sections) {
        const QueryResult result = database.Run(sectionDefinition.query);
        auto& section = data.sections.emplace_back();
        section.heading = sectionDefinition.heading;
        section.columns = sectionDefinition.columns;
        std::vector<std::size_t> fields;
        // Column fields are resolved before any row is read, so a misnamed field fails even when
        // the query returns no rows.
        for (const auto& column : sectionDefinition.columns) {
            fields.push_back(FieldIndex(result, column.field, section.heading));
        }
        const auto groupField = sectionDefinition.group.empty()
            ? std::optional<std::size_t>()
            : FieldIndex(result, sectionDefinition.group, section.heading);
        const auto& rows = result.rows;
        using Kind = ReportLine::Kind;
        std::size_t groupStart = 0;
        // One pass over the rows, with groupStart marking the first row of the current group.
        // Example with group values "A", "a", "B": row 0 opens a group (titled from row 0), and
        // row 1 joins it because SameText ignores case. Row 1 then ends it with a footer over [0,
        // 2), where {count} is 2, and row 2 opens and closes a second group with a footer over [2,
        // 3).
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (groupField && row == groupStart && !sectionDefinition.groupTitle.empty()) {
                section.lines.push_back(
                    {Kind::GroupTitle, {Fill(sectionDefinition.groupTitle, result, row, row + 1, section.heading)}});
            }
            std::vector<std::string> cells;
            for (auto field : fields) {
                cells.push_back(rows[row][field]);
            }
            section.lines.push_back({Kind::Row, std::move(cells)});
            // Without a group field this is always false, so groupStart stays 0 and no group
            // titles or footers are emitted.
            const bool groupEnds = groupField
                && (row + 1 == rows.size() || !SameText(rows[row + 1][*groupField], rows[row][*groupField]));
            if (groupEnds) {
                if (!sectionDefinition.groupFooter.empty()) {
                    section.lines.push_back(
                        {Kind::GroupFooter,
                         {Fill(sectionDefinition.groupFooter, result, groupStart, row + 1, section.heading)}});
                }
                groupStart = row + 1;
            }
        }
        // The empty text appears only for a query with no rows; the section footer still follows
        // it, with {count} and sums at 0.
        if (rows.empty() && !sectionDefinition.empty.empty()) {
            section.lines.push_back({Kind::Empty, {sectionDefinition.empty}});
        }
        if (!sectionDefinition.footer.empty()) {
            section.lines.push_back(
                {Kind::Footer, {Fill(sectionDefinition.footer, result, 0, rows.size(), section.heading)}});
        }
    }
    return data;
}

} // namespace gb
