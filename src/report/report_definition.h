#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gb {

// A failure of the report engine, with its error number.
class ReportError : public std::runtime_error
{
public:
    static constexpr int NoPrinter = 20526;
    static constexpr int BadReportFile = 20504;
    static constexpr int BadDataFile = 20532;
    static constexpr int BadQuery = 20599;

    ReportError(int number, const std::string& message)
        : std::runtime_error(message)
        , m_number(number)
    { }
    int number() const { return m_number; }

private:
    int m_number;
};

// A report definition file (.rpt), parsed. The format is described in docs/reports.md.
struct ReportColumn
{
    std::string caption;
    std::string field;
    int width = 10; // share of the page width, relative to the other columns
    bool alignRight = false;
};

struct ReportSectionDefinition
{
    std::string heading;
    std::string query;
    std::string group; // rows are grouped while this field keeps its value
    std::string groupTitle; // template, above each group
    std::string groupFooter; // template, below each group
    std::string footer; // template, below the section
    std::string empty; // shown instead of the rows when the query gives none
    std::vector<ReportColumn> columns;
};

struct ReportDefinition
{
    std::string title;
    bool landscape = false;
    std::vector<ReportSectionDefinition> sections;
};

// Parses the text of a definition; throws ReportError (BadReportFile) naming the line at fault.
ReportDefinition ParseReportDefinition(const std::string& text, const std::string& fileName);
// Reads and parses a definition file.
ReportDefinition LoadReportDefinition(const std::string& path);

// A report filled from the database: what the renderer lays out on pages.
struct ReportLine
{
    enum class Kind
    {
        GroupTitle,
        Row,
        GroupFooter,
        Footer,
        Empty
    };
    Kind kind;
    std::vector<std::string> cells; // one per column for Row, one text otherwise
};

struct ReportSection
{
    std::string heading;
    std::vector<ReportColumn> columns;
    std::vector<ReportLine> lines;
};

struct ReportData
{
    std::string title;
    bool landscape = false;
    std::vector<ReportSection> sections;
};

// A report filled from the database as its pages need it. Each section's query is run once, on `databaseFile`
// opened read-only, to count the lines and fill in the templates of the groups and the section: {count} is the
// number of rows of the group or section, {sum:field} the sum of a numeric field, {field} a field's value in the
// group's first row. That count goes on as far as it is asked (CountRows), so that the first lines can be shown
// before the last row has been read; whatever asks for a line or a count not yet known counts on first. The rows
// themselves are read again, in order, when a line asks for them, so that a report of any size holds only the
// rows of a page at a time. Throws ReportError (BadDataFile, BadQuery) naming the file.
class FilledReport
{
public:
    FilledReport(const ReportDefinition& definition, const std::string& databaseFile);
    ~FilledReport();
    FilledReport(const FilledReport&) = delete;
    FilledReport& operator=(const FilledReport&) = delete;

    const std::string& Title() const { return m_title; }
    bool Landscape() const { return m_landscape; }
    std::size_t SectionCount() const;
    const std::string& Heading(std::size_t section) const;
    const std::vector<ReportColumn>& Columns(std::size_t section) const;

    // Counts up to `rows` more rows of the queries; true once every section has been counted.
    bool CountRows(std::size_t rows);
    // Whether a section, or with no argument the whole report, has been counted to its end.
    bool Counted(std::size_t section) const;
    bool Counted() const;
    // The lines of a section that can be read now: all of them once it is counted.
    std::size_t KnownLineCount(std::size_t section) const;
    // The number of lines of a section; counts the report to its end first.
    std::size_t LineCount(std::size_t section);
    // A line of a section; lines read in order cost one step of the query each.
    ReportLine Line(std::size_t section, std::size_t line);

private:
    struct Section;
    class Database;

    void ReadRows(Section& section, std::size_t first);
    ReportLine RowLine(Section& section, std::size_t row);
    // Counts a section's next row; false (and the section closed) at its end.
    bool CountRow(Section& section);

    std::string m_title;
    bool m_landscape = false;
    std::unique_ptr<Database> m_database;
    std::vector<std::unique_ptr<Section>> m_sections;
    std::size_t m_counting = 0; // the section being counted
};

// Every line of every section at once, for small reports and tests.
ReportData RunReport(const ReportDefinition& definition, const std::string& databaseFile);

} // namespace gb
