/*
 * Turns a plain-text report definition into a ReportDefinition and fills it from a read-only
 * database, row by row and on demand. The parser reads "name = value" lines: title and orientation
 * belong to the report, and the other keys belong to the latest "section" line. FilledReport
 * prepares a counting statement for each section. CountRows reads rows in order, section after
 * section, and closes groups as the group field changes, so that the line count grows as the rows
 * come in. Line maps a line number to a group title, a row, a group footer, the empty text or the
 * footer, and fetches rows PageRows at a time through ReadRows. RunReport walks every line at
 * once.
 */
#include "report_definition.h"

#include "components/atomic_file.h"
#include "components/file_error.h"
#include "db/database.h"
#include "db/users_sql.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace gb {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF line ends parse; an
// empty or all-blank text gives "", e.g. "  a b\r" gives "a b".
std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank character exists here, so find_last_not_of cannot be npos; the length is last -
    // first + 1.
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// Splits at each '|' and trims every part; getline gives no empty part after a final '|', so "a |
// b |" gives two parts, while "a||b" gives three with an empty middle one; an empty text gives
// none.
std::vector<std::string> SplitColumns(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '|')) {
        parts.push_back(Trim(part));
    }
    return parts;
}

// Carries the file name and the current line number so that every error says where it arose;
// fileName is a reference, so the Parser must not outlive the string it was given.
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

    // Parses "title | field | width | alignment": two to four parts, a non-empty field, and the
    // title may be empty.
    ReportColumn Column(const std::string& value) const
    {
        const auto parts = SplitColumns(value);
        if (parts.size() < 2 || parts.size() > 4 || parts[1].empty()) {
            Fail("een kolom is \"titel | veld | breedte | right\".");
        }
        ReportColumn column {parts[0], parts[1]};
        if (parts.size() > 2) {
            const auto& width = parts[2];
            // The whole text must be a positive number: "12" passes, "12px" fails because ptr
            // stops before the end, and "0" fails the > 0 test.
            const auto result = std::from_chars(width.data(), width.data() + width.size(), column.width);
            if (result.ec != std::errc() || result.ptr != width.data() + width.size() || column.width <= 0) {
                Fail("ongeldige kolombreedte \"" + width + "\".");
            }
        }
        if (parts.size() > 3) {
            if (parts[3] != "right" && parts[3] != "left") {
                Fail("uitlijning is \"left\" of \"right\".");
            }
            column.alignRight = parts[3] == "right";
        }
        return column;
    }
};

} // namespace

// Keys outside a section may appear anywhere; a repeated key overwrites its earlier value, except
// column, which appends; a key other than title, orientation or section before the first section
// is an error.
ReportDefinition ParseReportDefinition(const std::string& text, const std::string& fileName)
{
    ReportDefinition definition;
    Parser parser {fileName};
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so error messages give the file's
        // own line numbers, starting at 1.
        ++parser.lineNumber;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        // The first '=' splits the line, so a value such as a query may itself contain '='.
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos) {
            parser.Fail("verwacht \"naam = waarde\".");
        }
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
            definition.sections.emplace_back().heading = value;
        } else if (definition.sections.empty()) {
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
    // Checked after the whole file is read, because a section's query and columns may come in any
    // order; this error carries no line number.
    for (const auto& section : definition.sections) {
        if (section.query.empty() || section.columns.empty()) {
            throw ReportError(ReportError::BadReportFile,
                              "Rapportdefinitie \"" + fileName + "\": sectie \"" + section.heading
                                  + "\" heeft geen query of kolommen.");
        }
    }
    // With no sections the loop above checks nothing, so this test is the one that rejects such a
    // file.
    if (definition.sections.empty()) {
        throw ReportError(ReportError::BadReportFile, "Rapportdefinitie \"" + fileName + "\" heeft geen secties.");
    }
    return definition;
}

// A FileError from ReadWholeFile is rethrown as a BadReportFile ReportError; parse errors already
// are ReportErrors and pass through.
ReportDefinition LoadReportDefinition(const std::string& path)
{
    try {
        return ParseReportDefinition(ReadWholeFile(path), path);
    } catch (const FileError& error) {
        throw ReportError(ReportError::BadReportFile, error.what());
    }
}

namespace {

std::string Lower(std::string text)
{
    // Each byte goes to std::tolower as unsigned char, because a negative char value is undefined
    // for it.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Group values compare as SQLite's NOCASE does, so that groups follow the query's ORDER BY ... COLLATE NOCASE.
bool SameText(const std::string& a, const std::string& b)
{
    // For example "Noord" and "NOORD" compare equal, so their rows fall in one group.
    return Lower(a) == Lower(b);
}

using Statement = std::unique_ptr<db::Statement>;

// The rows read at a time, for a page and while counting.
constexpr std::size_t PageRows = 256;

// What a template needs of a group or section: its first row, its number of rows and the sums of its fields.
struct Tally
{
    std::vector<std::string> first;
    std::size_t count = 0;
    std::vector<long long> sums; // per field of the query

    // The first row is copied and sets the size of sums; rows of one query share a column count.
    // Each field is summed as an integer: "12" adds 12, "-5" adds -5, "12abc" adds 12 because
    // from_chars stops at the first non-digit, and "abc" or "" adds 0 because a failed parse
    // leaves value at 0.
    void Add(const std::vector<std::string>& row)
    {
        if (count++ == 0) {
            first = row;
            sums.assign(row.size(), 0);
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            long long value = 0;
            std::from_chars(row[c].data(), row[c].data() + row[c].size(), value);
            sums[c] += value;
        }
    }
};

} // namespace

// Holds the report's read-only connection. It turns each db::Error into a ReportError that names
// the data file: BadDataFile when the file cannot be opened, and BadQuery for statements and rows.
class FilledReport::Database
{
public:
    explicit Database(const std::string& file)
        : m_file(file)
    {
        db::Target target;
        try {
            target = db::Locate(file);
        } catch (const db::Error& error) {
            Fail(ReportError::BadDataFile, error);
        }
        std::error_code error;
        // The error_code overload makes an unreadable path count as missing instead of throwing; a
        // server target has no file to check.
        if (target.engine == db::Engine::SQLite && !std::filesystem::is_regular_file(file, error)) {
            throw ReportError(ReportError::BadDataFile, "Het gegevensbestand \"" + file + "\" bestaat niet.");
        }
        db::OpenOptions options;
        options.mode = db::OpenMode::ReadOnly;
        options.extendedCodes = false;
        try {
            m_db = db::Open(target, options);
        } catch (const db::Error& error) {
            Fail(ReportError::BadDataFile, error);
        }
        m_db->BusyTimeout(5000);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    db::Engine Engine() const { return m_db->engine(); }

    // Errors become BadQuery because only the report's own statements run through here.
    void Execute(const std::string& sql)
    {
        try {
            m_db->Execute(sql);
        } catch (const db::Error& error) {
            Fail(ReportError::BadQuery, error);
        }
    }

    void Prepare(const std::string& query, Statement& statement)
    {
        try {
            statement = m_db->Prepare(query);
        } catch (const db::Error& error) {
            Fail(ReportError::BadQuery, error);
        }
    }

    // The next row of `statement` into `row` (Null as ""); false at the end.
    bool Step(Statement& statement, std::vector<std::string>& row)
    {
        try {
            if (!statement->Step()) {
                return false;
            }
        } catch (const db::Error& error) {
            Fail(ReportError::BadQuery, error);
        }
        row.resize(static_cast<std::size_t>(statement->ColumnCount()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto text = statement->Text(static_cast<int>(c));
            row[c] = text ? std::string(*text) : "";
        }
        return true;
    }

private:
    // Always throws; the file name goes into the message so the user sees which data file failed.
    [[noreturn]] void Fail(int number, const db::Error& error)
    {
        throw ReportError(number, "Het rapport kan \"" + m_file + "\" niet lezen: " + error.what() + ".");
    }

    std::string m_file;
    std::unique_ptr<db::Connection> m_db;
};

// One section: its rows counted in groups (the whole section is one group when it has none), the texts of the
// group titles and footers, and the rows of the page being painted.
//
// The query is read once, in order, for the count; on SQLite each row it gives is added to a temporary table of the
// report's own connection (kept in a temporary file, not in memory), on a server a second cursor of the report's
// transaction reads the same rows. The rows of a page are read from there by their number. The query's order is
// served by an index (docs/database.md), so its first rows come at once however many users there are.
struct FilledReport::Section
{
    struct Group
    {
        // firstRow counts among the section's rows; firstLine counts among the section's lines and
        // points at the title when there is one.
        std::size_t firstRow = 0;
        std::size_t rows = 0;
        std::size_t firstLine = 0;
        std::string title; // empty: no line
        std::string footer;
    };

    std::string heading;
    std::vector<ReportColumn> columns;
    std::map<std::string, std::size_t> fieldOf; // lower-case name to index in the query's row
    // For each report column, in order, the index of its field in the query's row.
    std::vector<std::size_t> columnFields;
    std::vector<Group> groups; // those closed so far
    std::size_t rows = 0; // counted so far
    std::string empty; // the line shown when there are no rows, or none
    std::string footer;
    std::size_t lines = 0; // once counted

    // The count.
    ReportSectionDefinition definition;
    bool grouped = false;
    // The index of the grouping field in the row; 0 and unused when the section is not grouped.
    std::size_t groupField = 0;
    bool titleFromFirstRow = false; // the group title needs no more than the group's first row
    Statement counting;
    Statement keep; // adds a counted row to the kept rows (SQLite)
    std::size_t pageCounted = 0; // rows of the server's last page of counting
    Tally whole;
    Tally group; // the group being counted
    std::string openTitle; // its title, when titleFromFirstRow
    std::size_t closedLines = 0; // the lines of the closed groups
    bool counted = false;

    // "report_" plus the section's position, e.g. report_0 and report_1.
    std::string table; // the name under which the rows are kept (KeepReportRows)
    Statement read; // rows [first, first + PageRows) of the kept rows
    // The row number of page[0].
    std::size_t firstRead = 0;
    std::vector<std::vector<std::string>> page; // those rows

    // Looks fields up case-insensitively through fieldOf; an unknown name throws BadQuery naming
    // the section.
    std::size_t Field(const std::string& name) const
    {
        const auto found = fieldOf.find(Lower(name));
        if (found == fieldOf.end()) {
            throw ReportError(ReportError::BadQuery,
                              "Sectie \"" + heading + "\" van het rapport gebruikt een onbekend veld \"" + name
                                  + "\".");
        }
        return found->second;
    }

    // Fills {count}, {sum:field} and {field} from what was counted.
    std::string Fill(const std::string& pattern, const Tally& tally) const
    {
        // Trace: "{naam}: {count}" with 3 rows gives the first row's naam, then ": 3". An unclosed
        // '{' is copied as it stands, so "a {b" stays "a {b".
        std::string out;
        std::size_t pos = 0;
        while (pos < pattern.size()) {
            const auto open = pattern.find('{', pos);
            const auto close = open == std::string::npos ? std::string::npos : pattern.find('}', open);
            // No '{' left, or no '}' after it: the rest of the pattern is copied verbatim.
            if (close == std::string::npos) {
                out.append(pattern, pos);
                break;
            }
            out.append(pattern, pos, open - pos);
            const std::string name = pattern.substr(open + 1, close - open - 1);
            if (name == "count") {
                out += std::to_string(tally.count);
            } else if (name.starts_with("sum:")) {
                const std::size_t field = Field(name.substr(4));
                // sums stays empty until the first Add, so an empty tally prints 0 instead of
                // indexing it.
                out += std::to_string(tally.count > 0 ? tally.sums[field] : 0);
            } else {
                const std::size_t field = Field(name);
                if (tally.count > 0) {
                    out += tally.first[field];
                }
            }
            pos = close + 1;
        }
        return out;
    }
};

// Builds each section's statements and field map up front, so unknown fields, bad queries and
// template mistakes throw here, before any row is read.
FilledReport::FilledReport(const ReportDefinition& definition, const std::string& databaseFile)
    : m_title(definition.title)
    , m_landscape(definition.landscape)
    , m_database(std::make_unique<Database>(databaseFile))
{
    const db::Engine engine = m_database->Engine();
    if (engine == db::Engine::PostgreSQL) {
        // On a server, ReportSnapshot runs before any section's statements are executed or
        // prepared.
        m_database->Execute(db::sql::ReportSnapshot());
    }
    for (const auto& sectionDefinition : definition.sections) {
        auto section = std::make_unique<Section>();
        section->heading = sectionDefinition.heading;
        section->columns = sectionDefinition.columns;
        section->definition = sectionDefinition;
        // Named from the count of sections already built, before this one is pushed.
        section->table = "report_" + std::to_string(m_sections.size());
        const std::string query = db::sql::ReportQuery(engine, sectionDefinition.query);
        m_database->Execute(db::sql::KeepReportRows(engine, section->table, query));
        if (engine == db::Engine::PostgreSQL) {
            m_database->Execute(db::sql::ReportCountCursor(section->table, query));
        }
        m_database->Prepare(db::sql::CountReportRows(engine, section->table, query, PageRows), section->counting);
        // The counting statement's column names define the fields that columns, group and
        // templates may use.
        const int fields = section->counting->ColumnCount();
        for (int c = 0; c < fields; ++c) {
            section->fieldOf.emplace(Lower(section->counting->ColumnName(c)), c);
        }
        if (engine == db::Engine::SQLite) {
            // One parameter per field, so every counted row can be copied into the kept table.
            m_database->Prepare(db::sql::AddReportRow(section->table, static_cast<std::size_t>(fields)), section->keep);
        }
        for (const auto& column : section->columns) {
            section->columnFields.push_back(section->Field(column.field));
        }
        section->grouped = !sectionDefinition.group.empty();
        section->groupField = section->grouped ? section->Field(sectionDefinition.group) : 0;
        // Check the templates' fields before any row is read, also for a section without rows.
        for (const std::string* pattern :
             {&sectionDefinition.groupTitle, &sectionDefinition.groupFooter, &sectionDefinition.footer}) {
            section->Fill(*pattern, Tally {});
        }
        const std::string& title = sectionDefinition.groupTitle;
        // True when the title uses neither {count} nor {sum:}; for example "Groep {afdeling}"
        // qualifies and "{afdeling} ({count})" does not, because counts are only final when the
        // group closes. An empty title also qualifies.
        section->titleFromFirstRow
            = title.find("{count}") == std::string::npos && title.find("{sum:") == std::string::npos;
        m_sections.push_back(std::move(section));
    }
}

FilledReport::~FilledReport() = default;

std::size_t FilledReport::SectionCount() const
{
    return m_sections.size();
}

const std::string& FilledReport::Heading(std::size_t section) const
{
    return m_sections.at(section)->heading;
}

const std::vector<ReportColumn>& FilledReport::Columns(std::size_t section) const
{
    return m_sections.at(section)->columns;
}

// Reads one row of the section and returns true. When no row is left, it finishes the section and
// returns false.
bool FilledReport::CountRow(Section& section)
{
    const db::Engine engine = m_database->Engine();
    std::vector<std::string> row;
    // A server gives the rows a page at a time: the statement is run again until a page is empty.
    bool more = m_database->Step(section.counting, row);
    // Only a page that gave rows leads to another run; the first empty page ends the count.
    if (!more && engine == db::Engine::PostgreSQL && section.pageCounted > 0) {
        section.counting->Reset();
        section.pageCounted = 0;
        more = m_database->Step(section.counting, row);
    }
    // section.rows already includes the open group's rows, so the group's first row is rows -
    // count. An ungrouped section becomes one group without title or footer. Trace: closedLines 5,
    // a group of 3 rows with title and footer gives firstLine 5, and closedLines becomes 10.
    auto closeGroup = [&] {
        if (section.group.count == 0) {
            return;
        }
        Section::Group done;
        done.firstRow = section.rows - section.group.count;
        done.rows = section.group.count;
        done.firstLine = section.closedLines;
        if (section.grouped) {
            done.title = section.Fill(section.definition.groupTitle, section.group);
            done.footer = section.Fill(section.definition.groupFooter, section.group);
        }
        section.closedLines += (done.title.empty() ? 0 : 1) + done.rows + (done.footer.empty() ? 0 : 1);
        section.groups.push_back(std::move(done));
        section.group = Tally {};
    };
    // The end: the last group closes, a section without rows gets the empty line if its template
    // is set, and the footer is filled from the whole section's tally.
    if (!more) {
        closeGroup();
        std::size_t line = section.closedLines;
        if (section.rows == 0) {
            section.empty = section.definition.empty;
            line += section.empty.empty() ? 0 : 1;
        }
        section.footer = section.definition.footer.empty() ? std::string()
                                                           : section.Fill(section.definition.footer, section.whole);
        section.lines = line + (section.definition.footer.empty() ? 0 : 1);
        section.counted = true;
        // The counting and keeping statements are destroyed once the section is counted, since
        // nothing reads them again.
        section.counting.reset();
        section.keep.reset();
        return false;
    }
    ++section.pageCounted;
    // A new group starts when the group field changes, ignoring case; this relies on the query
    // ordering rows by that field, or one value would form several groups.
    if (section.group.count > 0 && section.grouped
        && !SameText(row[section.groupField], section.group.first[section.groupField])) {
        closeGroup();
    }
    section.group.Add(row);
    // The title is filled at the group's first row, so KnownLineCount and Line can show the open
    // group before it closes.
    if (section.group.count == 1 && section.grouped && section.titleFromFirstRow) {
        section.openTitle = section.Fill(section.definition.groupTitle, section.group);
    }
    section.whole.Add(row);
    ++section.rows;
    // Only SQLite has keep: each field is bound as text to parameter c + 1, since parameters count
    // from 1. The statement is reset after each row so it can be bound again.
    if (section.keep) {
        try {
            for (std::size_t c = 0; c < row.size(); ++c) {
                section.keep->Bind(static_cast<int>(c + 1), std::string_view(row[c]));
            }
            section.keep->Step();
            section.keep->Reset();
        } catch (const db::Error& error) {
            throw ReportError(ReportError::BadQuery,
                              "Het rapport kan zijn rijen niet bewaren: " + std::string(error.what()) + ".");
        }
    }
    return true;
}

// Counts at most `rows` rows, going through the sections in order from m_counting. The call that
// finds a section's end also uses one from the budget. Returns true once every section is counted,
// and false as soon as the budget is spent.
bool FilledReport::CountRows(std::size_t rows)
{
    while (m_counting < m_sections.size()) {
        Section& section = *m_sections[m_counting];
        while (!section.counted) {
            if (rows == 0) {
                return false;
            }
            --rows;
            CountRow(section);
        }
        ++m_counting;
    }
    return true;
}

bool FilledReport::Counted(std::size_t section) const
{
    return m_sections.at(section)->counted;
}

// True only after every section is counted, because m_counting passes a section only once it is
// finished.
bool FilledReport::Counted() const
{
    return m_counting == m_sections.size();
}

// The lines that can be shown without reading further; the empty line and the footer join only
// once the section is counted.
std::size_t FilledReport::KnownLineCount(std::size_t sectionIndex) const
{
    const Section& section = *m_sections.at(sectionIndex);
    if (section.counted) {
        return section.lines;
    }
    if (section.group.count == 0) {
        return section.closedLines;
    }
    if (!section.grouped) {
        return section.closedLines + section.group.count;
    }
    // The rows of the open group show once its title is known; its footer waits for its end.
    return section.titleFromFirstRow ? section.closedLines + (section.openTitle.empty() ? 0 : 1) + section.group.count
                                     : section.closedLines;
}

std::size_t FilledReport::LineCount(std::size_t section)
{
    // CountRows goes through the sections in order, so this counts every section, not only the one
    // asked for.
    CountRows(SIZE_MAX);
    return m_sections.at(section)->lines;
}

ReportLine FilledReport::Line(std::size_t sectionIndex, std::size_t line)
{
    using Kind = ReportLine::Kind;
    Section& section = *m_sections.at(sectionIndex);
    // A line past what is known forces the whole report to be counted.
    if (line >= KnownLineCount(sectionIndex)) {
        CountRows(SIZE_MAX);
    }
    // Only lines of the open group can be at or past closedLines here, because of the check above.
    if (!section.counted && line >= section.closedLines) {
        // A line of the group being counted: its title, then its rows.
        std::size_t offset = line - section.closedLines;
        if (!section.openTitle.empty()) {
            if (offset == 0) {
                return {Kind::GroupTitle, {section.openTitle}};
            }
            --offset;
        }
        // The open group's rows are the last group.count rows counted.
        return RowLine(section, section.rows - section.group.count + offset);
    }
    // When present, the footer is always the section's last line.
    if (!section.footer.empty() && line + 1 == section.lines) {
        return {Kind::Footer, {section.footer}};
    }
    // With no rows, the only other line is the empty text.
    if (section.rows == 0) {
        return {Kind::Empty, {section.empty}};
    }
    // The group the line belongs to: the last one that starts at or before it.
    const auto group
        = std::prev(std::upper_bound(section.groups.begin(), section.groups.end(), line,
                                     [](std::size_t at, const Section::Group& g) { return at < g.firstLine; }));
    std::size_t offset = line - group->firstLine;
    if (!group->title.empty()) {
        if (offset == 0) {
            return {Kind::GroupTitle, {group->title}};
        }
        --offset;
    }
    // Just past the group's rows comes its footer, which has a line only when its text is
    // non-empty.
    if (offset == group->rows) {
        return {Kind::GroupFooter, {group->footer}};
    }
    return RowLine(section, group->firstRow + offset);
}

ReportLine FilledReport::RowLine(Section& section, std::size_t row)
{
    // Reads a new page only when the row is outside the cached one; the new page starts at the
    // requested row, so stepping backward reads a page again.
    if (section.page.empty() || row < section.firstRead || row >= section.firstRead + section.page.size()) {
        ReadRows(section, row);
    }
    const std::size_t index = row - section.firstRead;
    std::vector<std::string> cells;
    for (const std::size_t field : section.columnFields) {
        // A row beyond the rows read gives empty cells.
        cells.push_back(index < section.page.size() ? section.page[index][field] : std::string());
    }
    return {ReportLine::Kind::Row, std::move(cells)};
}

void FilledReport::ReadRows(Section& section, std::size_t first)
{
    const db::Engine engine = m_database->Engine();
    // Prepared at the first page and reused afterwards.
    if (!section.read) {
        m_database->Prepare(db::sql::ReportRowsAfter(engine, section.table, PageRows), section.read);
    }
    // The rows were kept for the report: they are numbered 1, 2, ... in the query's order.
    if (engine == db::Engine::PostgreSQL) {
        m_database->Execute(db::sql::MoveToReportRow(section.table, first));
    } else {
        // On SQLite, the first row of the page is bound as parameter 1, as a 64-bit integer.
        section.read->Bind(1, static_cast<std::int64_t>(first));
    }
    section.firstRead = first;
    section.page.clear();
    std::vector<std::string> row;
    while (m_database->Step(section.read, row)) {
        section.page.push_back(row);
    }
    // Reset so the statement can be bound and stepped again for the next page.
    section.read->Reset();
}

// Builds the whole report at once: the first LineCount call counts every section, and lines are
// then read in order, so each page is read only once. The connection closes when report goes out
// of scope at the end.
ReportData RunReport(const ReportDefinition& definition, const std::string& databaseFile)
{
    FilledReport report(definition, databaseFile);
    ReportData data {report.Title(), report.Landscape(), {}};
    for (std::size_t s = 0; s < report.SectionCount(); ++s) {
        auto& section = data.sections.emplace_back();
        section.heading = report.Heading(s);
        section.columns = report.Columns(s);
        for (std::size_t line = 0; line < report.LineCount(s); ++line) {
            section.lines.push_back(report.Line(s, line));
        }
    }
    return data;
}

} // namespace gb
