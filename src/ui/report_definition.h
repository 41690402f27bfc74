#pragma once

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

// Runs each section's query on `databaseFile`, opened read-only, and fills in the templates: {count} is the
// number of rows of the group or section, {sum:field} the sum of a numeric field, {field} a field's value in
// the group's first row. Throws ReportError (BadDataFile, BadQuery) naming the file.
ReportData RunReport(const ReportDefinition& definition, const std::string& databaseFile);

} // namespace gb
