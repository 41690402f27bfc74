/*
 * Tests that report definition files load, parse and run against a users database, and that each
 * fault comes out as a ReportError. ReportFileTest writes four users into a temporary SQLite file
 * through Exec. It then runs the shipped userstat.rpt and telefoon.rpt through
 * LoadReportDefinition and RunReport and checks the sections, line kinds and cell texts.
 * BadDefinitionTest passes malformed texts to ParseReportDefinition and expects a ReportError that
 * names the fault. ReportEnginesTest puts the same rows into a SQLite and a PostgreSQL database
 * and requires every report line, including lines read at random through FilledReport, to match on
 * both.
 */
#include "report/report_definition.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/schema.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

namespace gb {
namespace {

using Kind = ReportLine::Kind;

// Runs sql straight on the SQLite file, bypassing the report code; sqlite3_exec runs every
// statement in the text, so one call can delete and insert. A failed ASSERT here leaves only this
// helper, not the calling test.
void Exec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The SQLite error message is streamed so that a failing setup statement shows why it failed.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The four users cover the cases the reports must handle: one level written as 'DJ-1' and 'dj-1',
// a NULL level, NULL logins and last login, and '-' stored as phone data.
class ReportFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The Users table must exist before the INSERT below can run, so the schema is created
        // first.
        CreateUsersDatabase(database);
        Exec(database, R"(INSERT INTO Users (voornaam, achternaam, radionaam, level, aantal_logins, laatste_login,
                                             tel, gsm, email) VALUES
            ('Bram', 'Claes', 'Bram C', 'DJ-1', 10, '2026-12-10 06:55:00', '09 1', '0470', 'b@x'),
            ('Anna', 'Zeeman', 'Anna Z', 'dj-1', 5, '2026-12-11 08:02:13', '09 2', '-', 'a@x'),
            ('Émile', 'Lambert', 'Émile L', 'BOSS', NULL, NULL, NULL, NULL, NULL),
            ('Dirk', 'Aerts', 'Dirk A', NULL, 0, NULL, '-', '-', '-'))");
    }

    // folder is declared before database because members are initialised in declaration order, and
    // database's initialiser calls folder.file.
    test::TempFolder folder;
    std::string database = folder.file("users.mdb");
};

// Levels group without regard to case, with NULL first as "(geen)": 'DJ-1' and 'dj-1' form one
// group of 2 users with 10 + 5 = 15 logins. A NULL login count shows as 0 and a NULL last login as
// an empty cell. '2026-12-11 08:02:13' becomes '11-12-2026 08:02', dropping the seconds.
TEST_F(ReportFileTest, StatisticsGroupByLevelWithTotalsAndNeverLoggedIn)
{
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt"), database);
    EXPECT_EQ(data.title, "Gebruikersstatistieken");
    // The first section holds the statistics and the second the users without a last login.
    ASSERT_EQ(data.sections.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& line : data.sections[0].lines) {
        // Row lines are compared by name, logins and last login (cells 0, 2 and 3); headings,
        // group footers and the total are compared by their first cell only.
        texts.push_back(line.kind == Kind::Row ? line.cells[0] + "|" + line.cells[2] + "|" + line.cells[3]
                                               : line.cells[0]);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string> {"Toegangsniveau (geen)", "Dirk A|0|", "(geen): 1 gebruiker(s), samen 0 logins",
                                         "Toegangsniveau BOSS", "Émile L|0|", "BOSS: 1 gebruiker(s), samen 0 logins",
                                         "Toegangsniveau dj-1", "Anna Z|5|11-12-2026 08:02",
                                         "Bram C|10|10-12-2026 06:55", "dj-1: 2 gebruiker(s), samen 15 logins",
                                         "Totaal: 4 gebruiker(s), samen 15 logins"}));
    // Dirk and Émile are the only users whose laatste_login is NULL, so only they appear here,
    // followed by a count line.
    std::vector<std::string> never;
    for (const auto& line : data.sections[1].lines) {
        never.push_back(line.cells[0]);
    }
    EXPECT_EQ(never, (std::vector<std::string> {"Dirk A", "Émile L", "Nog nooit aangemeld: 2 gebruiker(s)"}));
}

// The first cell is last name then first name, so the rows run Aerts, Claes, Lambert, Zeeman, and
// a fifth line counts the users.
TEST_F(ReportFileTest, TelephoneListSortedByLastName)
{
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt"), database);
    ASSERT_EQ(data.sections.size(), 1u);
    const auto& lines = data.sections[0].lines;
    ASSERT_EQ(lines.size(), 5u);
    // Values stored as '-' pass through unchanged.
    EXPECT_EQ(lines[0].cells, (std::vector<std::string> {"Aerts Dirk", "Dirk A", "-", "-", "-"}));
    EXPECT_EQ(lines[1].cells[0], "Claes Bram");
    // NULL phone, mobile and email become empty cells, not '-'.
    EXPECT_EQ(lines[2].cells, (std::vector<std::string> {"Lambert Émile", "Émile L", "", "", ""}));
    EXPECT_EQ(lines[3].cells[0], "Zeeman Anna");
    EXPECT_EQ(lines[4].cells[0], "4 gebruiker(s)");
}

TEST_F(ReportFileTest, EmptyTableShowsTheEmptyText)
{
    // With no rows the statistics still end in a zero total, and the second section opens with a
    // line of kind Empty.
    Exec(database, "DELETE FROM Users");
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt"), database);
    EXPECT_EQ(data.sections[0].lines.back().cells[0], "Totaal: 0 gebruiker(s), samen 0 logins");
    EXPECT_EQ(data.sections[1].lines.front().kind, Kind::Empty);
}

// Rows that other programs wrote may lack a first or a last name: the name shows what there is.
TEST_F(ReportFileTest, NamesWithoutFirstOrLastNameShowTheOtherPart)
{
    // Three users: no first name, no last name, and neither; the last gets an empty name cell
    // ("X=").
    Exec(database,
         "DELETE FROM Users; INSERT INTO Users (voornaam, achternaam, radionaam) VALUES"
         " (NULL, 'Peeters', 'P'), ('Jan', NULL, 'J'), (NULL, NULL, 'X')");
    const auto phone = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt"), database);
    std::vector<std::string> phoneNames;
    for (const auto& line : phone.sections[0].lines) {
        if (line.kind == Kind::Row) {
            // In telefoon.rpt cell 1 is the radio name and cell 0 the name; the pairs are sorted
            // before the comparison, so their order in the report does not count here.
            phoneNames.push_back(line.cells[1] + "=" + line.cells[0]);
        }
    }
    std::ranges::sort(phoneNames);
    EXPECT_EQ(phoneNames, (std::vector<std::string> {"J=Jan", "P=Peeters", "X="}));

    // None of these users has a level or a last login, so both statistics sections list all three,
    // in the order J, P, X without sorting.
    const auto stats = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt"), database);
    for (const auto& section : stats.sections) {
        std::vector<std::string> names;
        for (const auto& line : section.lines) {
            if (line.kind == Kind::Row) {
                names.push_back(line.cells[0] + "=" + line.cells[1]);
            }
        }
        EXPECT_EQ(names, (std::vector<std::string> {"J=Jan", "P=Peeters", "X="})) << section.heading;
    }
}

// Three data files must each be refused: a path that does not exist, a 2048-byte file of 'x' that
// is not a database, and a file at the filesystem root.
TEST_F(ReportFileTest, DataFileProblemsAreReportErrors)
{
    const auto definition = LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt");
    test::WriteFile(folder.file("foreign.mdb"), std::string(2048, 'x'));
    for (const auto& file : {folder.file("none.mdb"), folder.file("foreign.mdb"), std::string("/users.mdb")}) {
        EXPECT_THROW(RunReport(definition, file), ReportError) << file;
    }
    // The missing file must not be created as a side effect of trying to open it.
    EXPECT_FALSE(std::filesystem::exists(folder.file("none.mdb")));
}

TEST_F(ReportFileTest, ReportsNeverWriteTheDatabase)
{
    auto definition = LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt");
    // The column alias naam keeps the changed query shaped like the real one, so only the write
    // itself can make the run fail.
    definition.sections[0].query = "DELETE FROM Users RETURNING radionaam AS naam";
    EXPECT_THROW(RunReport(definition, database), ReportError);
    // Five lines (four users plus the count) prove the DELETE removed nothing.
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt"), database);
    EXPECT_EQ(data.sections[0].lines.size(), 5u);
}

// One malformed definition: name becomes the test's name, text is parsed, and mentions is a piece
// that the error message must contain.
struct BadDefinition
{
    const char* name;
    const char* text;
    const char* mentions;
};

// Test names show the case's name, not its bytes.
void PrintTo(const BadDefinition& c, std::ostream* os)
{
    *os << c.name;
}

class BadDefinitionTest : public testing::TestWithParam<BadDefinition>
{
};

// If no exception is thrown, FAIL reports the case. An exception of any other type than
// ReportError escapes the catch, and gtest reports it as a failure.
TEST_P(BadDefinitionTest, NamesTheFileAndLine)
{
    try {
        ParseReportDefinition(GetParam().text, "x.rpt");
        FAIL() << "must be refused";
    } catch (const ReportError& error) {
        EXPECT_EQ(error.number(), ReportError::BadReportFile);
        // For example, "section = a\nquery SELECT 1\n" has no '=' on its second line, so the
        // message must contain "regel 2".
        EXPECT_NE(std::string(error.what()).find(GetParam().mentions), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDefinitionTest,
    testing::Values(BadDefinition {"no_sections", "title = x\n", "geen secties"},
                    BadDefinition {"key_before_section", "query = SELECT 1\n", "regel 1"},
                    BadDefinition {"no_equals", "section = a\nquery SELECT 1\n", "regel 2"},
                    BadDefinition {"unknown_key", "section = a\ncolour = red\n", "colour"},
                    BadDefinition {"bad_width", "section = a\nquery = q\ncolumn = A | a | wide\n", "wide"},
                    BadDefinition {"bad_align", "section = a\nquery = q\ncolumn = A | a | 5 | middle\n", "regel 3"},
                    BadDefinition {"no_columns", "section = a\nquery = SELECT 1\n", "geen query of kolommen"}),
    [](const auto& info) { return std::string(info.param.name); });

// The column names achternaam, which the query does not select. Parsing accepts this; the fault
// only shows when RunReport fills the column.
TEST(ReportDefinition, UnknownFieldIsAReportError)
{
    test::TempFolder folder;
    CreateUsersDatabase(folder.file("users.mdb"));
    const auto definition = ParseReportDefinition("section = a\nquery = SELECT voornaam FROM Users\n"
                                                  "column = Naam | achternaam\n",
                                                  "x.rpt");
    EXPECT_THROW(RunReport(definition, folder.file("users.mdb")), ReportError);
}

// The same rows in a users database on each engine: the report definitions are written once and must fill alike.
class ReportEnginesTest : public testing::Test
{
protected:
    // The skip comes before anything is built, so without a server neither database is created.
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(db::Engine::PostgreSQL);
        sqlite = std::make_unique<test::EngineDatabase>(db::Engine::SQLite, sqliteFolder.path());
        server = std::make_unique<test::EngineDatabase>(db::Engine::PostgreSQL, serverFolder.path());
    }

    // Each statement goes to both engines so that they hold the same rows.
    void Exec(const std::string& sql) const
    {
        sqlite->Exec(sql);
        server->Exec(sql);
    }

    // Every line of the report as text, on one engine.
    static std::vector<std::string> Lines(const ReportDefinition& definition, const test::EngineDatabase& database)
    {
        std::vector<std::string> lines;
        const auto data = RunReport(definition, database.file());
        lines.push_back(data.title);
        for (const auto& section : data.sections) {
            lines.push_back("# " + section.heading);
            for (const auto& line : section.lines) {
                std::string text = std::to_string(static_cast<int>(line.kind));
                for (const auto& cell : line.cells) {
                    text += "|" + cell;
                }
                lines.push_back(text);
            }
        }
        return lines;
    }

    // The folders are declared before the database pointers, so the databases are destroyed first,
    // while their folders still exist.
    test::TempFolder sqliteFolder;
    test::TempFolder serverFolder;
    std::unique_ptr<test::EngineDatabase> sqlite;
    std::unique_ptr<test::EngineDatabase> server;
};

TEST_F(ReportEnginesTest, BothReportsFillAlikeOnBothEngines)
{
    // The rows add names and levels that differ only in case or accents, a blank level '  ', NULL
    // names and radio names, and a laatste_login of 'nooit' that is no date.
    Exec(R"(INSERT INTO Users (id, voornaam, achternaam, radionaam, level, aantal_logins, laatste_login, tel, gsm,
                              email) VALUES
        (1, 'Bram', 'Claes', 'Bram C', 'DJ-1', 10, '2026-12-10 06:55:00', '09 1', '0470', 'b@x'),
        (2, 'Anna', 'zeeman', 'anna z', 'dj-1', 5, '2026-12-11 08:02:13', '09 2', '-', 'a@x'),
        (3, 'Émile', 'Lambert', 'Émile L', 'BOSS', NULL, NULL, NULL, NULL, NULL),
        (4, 'Dirk', 'Aerts', 'Dirk A', NULL, 0, NULL, '-', '-', '-'),
        (5, NULL, 'Peeters', NULL, '  ', 0, NULL, NULL, NULL, NULL),
        (6, 'Jan', NULL, 'jan', 'Admin', 2, '2025-01-05 23:59:59', '1', '2', '3'),
        (7, NULL, NULL, 'JAN', 'admin', 1, '2024-02-29 00:00:00', NULL, NULL, NULL),
        (8, 'Zoë', 'Ëlst', 'Zoë', 'BOSS', 3, '2026-06-30 12:30:00', 'ü', 'ß', 'é@x'),
        (9, 'émile', 'lambert', 'émile l', 'Boss', 0, NULL, NULL, NULL, NULL),
        (10, 'anna', 'Zeeman', 'Anna Z', 'DJ-1', 0, 'nooit', NULL, NULL, NULL))");
    for (const char* report : {"userstat.rpt", "telefoon.rpt"}) {
        const auto definition = LoadReportDefinition(std::string(GB_REPORT_FOLDER "/") + report);
        const auto onFile = Lines(definition, *sqlite);
        EXPECT_EQ(Lines(definition, *server), onFile) << report;
        // More than ten lines rules out two reports that match only because both are nearly empty.
        EXPECT_GT(onFile.size(), 10u) << report;
    }
    // Without rows the server still names the fields, and both show the empty text.
    Exec("DELETE FROM Users");
    const auto definition = LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt");
    EXPECT_EQ(Lines(definition, *server), Lines(definition, *sqlite));
    // Kind 3 with a count of 0 ends the never-logged-in section on both engines.
    EXPECT_EQ(Lines(definition, *server).back(), "3|Nog nooit aangemeld: 0 gebruiker(s)");
}

// The slice from 2 to 9 skips the title and the first heading and keeps the first seven lines of
// section one.
TEST_F(ReportEnginesTest, StatisticsOnTheServerGroupCaseBlindWithNullFirst)
{
    Exec(R"(INSERT INTO Users (id, voornaam, achternaam, radionaam, level, aantal_logins, laatste_login) VALUES
        (4, 'Dirk', 'Aerts', 'Dirk A', NULL, 0, NULL), (5, NULL, 'Peeters', NULL, '  ', 0, NULL),
        (6, 'Jan', NULL, 'jan', 'Admin', 2, '2025-01-05 23:59:59'),
        (7, NULL, NULL, 'JAN', 'admin', 1, '2024-02-29 00:00:00'), (8, 'Zoë', 'Ëlst', 'Zoë', 'BOSS', 3, NULL))");
    const auto statistics = Lines(LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt"), *server);
    // The blank level '  ' and the NULL level share the "(geen)" group of 2 users. Peeters has a
    // NULL radio name, shown as an empty cell, and sorts before "Dirk A". 'Admin' and 'admin' form
    // one group, in which "jan" comes before "JAN".
    const std::vector<std::string> first(statistics.begin() + 2, statistics.begin() + 9);
    EXPECT_EQ(first,
              (std::vector<std::string> {"0|Toegangsniveau (geen)", "1||Peeters|0|", "1|Dirk A|Dirk Aerts|0|",
                                         "2|(geen): 2 gebruiker(s), samen 0 logins", "0|Toegangsniveau Admin",
                                         "1|jan|Jan|2|05-01-2025 23:59", "1|JAN||1|29-02-2024 00:00"}));
}

// The report's connection to the server is read-only: a query that would change the table, take a row lock or
// use up an id fails as a report error, and the table stays as it was.
TEST_F(ReportEnginesTest, ReportsNeverWriteTheServer)
{
    // The ids 1 and 2 are given explicitly, so the id sequence has handed out no value yet.
    Exec("INSERT INTO Users (id, radionaam) VALUES (1, 'a'), (2, 'b')");
    // The three queries are a data-modifying CTE, a row lock taken with FOR UPDATE, and a nextval
    // that would use up an id.
    for (const char* query : {"WITH d AS (DELETE FROM users RETURNING radionaam) SELECT radionaam AS naam FROM d",
                              "SELECT radionaam AS naam FROM Users FOR UPDATE",
                              "SELECT nextval(pg_get_serial_sequence('users', 'id'))::text AS naam"}) {
        const auto definition
            = ParseReportDefinition(std::string("section = s\nquery = ") + query + "\ncolumn = Naam | naam\n", "s.rpt");
        EXPECT_THROW(RunReport(definition, server->file()), ReportError) << query;
    }
    const auto definition = ParseReportDefinition(
        "section = s\nquery = SELECT radionaam AS naam FROM Users ORDER BY id\ncolumn = Naam | naam\n", "s.rpt");
    const auto data = RunReport(definition, server->file());
    ASSERT_EQ(data.sections[0].lines.size(), 2u);
    EXPECT_EQ(data.sections[0].lines[1].cells[0], "b");
    // This insert runs on the test's own connection. Getting id 3 shows the nextval query used up
    // no value, since otherwise the new row would get 4.
    server->Exec("INSERT INTO Users (radionaam) VALUES ('c')");
    const auto after
        = RunReport(ParseReportDefinition("section = s\nquery = SELECT id AS naam FROM Users WHERE radionaam = 'c'\n"
                                          "column = Naam | naam\n",
                                          "s.rpt"),
                    server->file());
    EXPECT_EQ(after.sections[0].lines.at(0).cells[0], "3");
}

// The dates as SQLite's strftime reads the text stored in laatste_login, the server's way.
TEST_F(ReportEnginesTest, LastLoginDatesReadAlike)
{
    // An empty expectation: whatever SQLite makes of it, the server must make the same.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-12-10 06:55:00", "10-12-2026 06:55"},
        {"2026-12-10 06:55", "10-12-2026 06:55"},
        {"2026-12-10", "10-12-2026 00:00"},
        {"2026-12-10T06:55:59.999", "10-12-2026 06:55"},
        {"0999-01-02 03:04:05", "02-01-0999 03:04"},
        {"2026-12-10 06:55:00Z", ""},
        {"2026-12-10 06:55 ", ""},
        {"2026-12-10T", ""},
        {"2026-02-31 10:00:00", ""},
        {"2026-12-31 24:30:00", ""},
        {"2026-13-01 00:00:00", ""},
        {"2026-12-10 25:00:00", ""},
        {"2026-12-10 06:55:60", ""},
        {"2026-12-10 6:55", ""},
        {" 2026-12-10", ""},
        {"10-12-2026 06:55", ""},
        {"gisteren", ""},
        {"", ""},
        {"2026-12-10 06:55:00x", ""},
        {"2026-12-10 06:55:00.", ""},
    };
    // Builds "(1, '...'), (2, '...')" with ids that follow the order of cases, so ORDER BY id
    // lines rows up with their cases.
    std::string values;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        values += (i ? ", (" : "(") + std::to_string(i + 1) + ", '" + cases[i].first + "')";
    }
    // Row 99 adds a NULL login, which must show as an empty source cell and '-'.
    Exec("INSERT INTO Users (id, laatste_login) VALUES " + values + ", (99, NULL)");
    const auto definition
        = ParseReportDefinition("section = d\nquery = SELECT laatste_login AS bron, COALESCE(strftime('%d-%m-%Y "
                                "%H:%M', laatste_login), '-') AS laatst FROM Users ORDER BY id\n"
                                "column = Bron | bron\ncolumn = Laatst | laatst\n",
                                "d.rpt");
    const auto onFile = RunReport(definition, sqlite->file());
    const auto onServer = RunReport(definition, server->file());
    // One line more than cases because of row 99.
    ASSERT_EQ(onFile.sections[0].lines.size(), cases.size() + 1);
    ASSERT_EQ(onServer.sections[0].lines.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fixed expectation is checked only on SQLite, for example "2026-12-10" becomes
        // "10-12-2026 00:00". The server is always compared cell by cell with SQLite.
        if (!cases[i].second.empty()) {
            EXPECT_EQ(onFile.sections[0].lines[i].cells[1], cases[i].second) << cases[i].first;
        }
        EXPECT_EQ(onServer.sections[0].lines[i].cells, onFile.sections[0].lines[i].cells) << cases[i].first;
    }
    EXPECT_EQ(onServer.sections[0].lines.back().cells, (std::vector<std::string> {"", "-"}));
}

// Queries in the definitions' common SQL, with what the translation must leave alone: quoted texts that look
// like SQL, an ORDER BY inside parentheses, DESC, LIMIT.
TEST_F(ReportEnginesTest, QueriesOrderAlikeOnBothEngines)
{
    // The data includes names that differ only in case, an accented name, NULLs, and a radio name
    // of 'order by' that looks like SQL.
    Exec(R"(INSERT INTO Users (id, voornaam, achternaam, radionaam, level, aantal_logins) VALUES
        (1, 'b', NULL, 'x', 'DJ', 1), (2, 'B', 'a', 'Y', NULL, NULL), (3, NULL, 'A', 'order by', 'dj', 2),
        (4, 'É', 'c', NULL, 'Dj', 3), (5, 'a', 'C', 'z', 'ÉÉ', 0), (6, 'e', NULL, 'x ,y', 'dJ', 7))");
    // The queries use COLLATE NOCASE and BINARY, ASC and DESC, LIMIT, a quoted text containing
    // ORDER BY, and an ORDER BY inside a nested subquery.
    const std::vector<std::string> queries = {
        "SELECT id, voornaam AS w FROM Users ORDER BY voornaam COLLATE NOCASE DESC, id",
        "SELECT id, voornaam AS w FROM Users ORDER BY voornaam COLLATE NOCASE ASC, id DESC",
        "SELECT id, achternaam AS w FROM Users ORDER BY achternaam, id LIMIT 4",
        "SELECT id, radionaam AS w FROM Users ORDER BY radionaam COLLATE BINARY DESC, id",
        "SELECT id, radionaam || ' ORDER BY x, y' AS w FROM Users ORDER BY (radionaam) COLLATE NOCASE, id",
        "SELECT id, (SELECT count(*) FROM (SELECT id FROM Users ORDER BY id) AS o) AS w FROM Users ORDER BY "
        "length(level) DESC, aantal_logins DESC",
        "SELECT id, level AS w FROM Users WHERE COALESCE(tel, '') <> 'ORDER BY x, y' ORDER BY TRIM(level) COLLATE "
        "NOCASE, "
        "aantal_logins",
    };
    for (const auto& query : queries) {
        const auto definition
            = ParseReportDefinition("section = q\nquery = " + query + "\ncolumn = Id | id\ncolumn = W | w\n", "q.rpt");
        const auto rows = [&](const test::EngineDatabase& database) {
            std::vector<std::string> texts;
            const auto data = RunReport(definition, database.file());
            for (const auto& line : data.sections[0].lines) {
                texts.push_back(line.cells[0] + "=" + line.cells[1]);
            }
            return texts;
        };
        const auto ids = rows(*sqlite);
        const auto serverIds = rows(*server);
        EXPECT_EQ(serverIds, ids) << query;
        // At least four lines ensures each query returned rows; the LIMIT 4 query gives exactly
        // four.
        EXPECT_GE(ids.size(), 4u) << query;
    }
}

// A report larger than a page of rows: lines asked for out of order read the same rows on both engines.
TEST_F(ReportEnginesTest, PagesReadInAnyOrderAlike)
{
    std::string values;
    // 700 users over five levels (L0 to L4), with 97 distinct last names and logins alternating
    // between 0 and 1. None has a last login, so the never section also lists all 700.
    for (int i = 1; i <= 700; ++i) {
        values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'Naam " + std::to_string(i % 97) + "', 'r"
            + std::to_string(i) + "', 'L" + std::to_string(i % 5) + "', " + std::to_string(i % 2) + ")";
    }
    Exec("INSERT INTO Users (id, achternaam, radionaam, level, aantal_logins) VALUES " + values);
    const auto definition = LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt");
    // FilledReport serves single lines by section and index, without building the whole report as
    // RunReport does.
    FilledReport onFile(definition, sqlite->file());
    FilledReport onServer(definition, server->file());
    ASSERT_EQ(onServer.SectionCount(), onFile.SectionCount());
    for (std::size_t s = 0; s < onFile.SectionCount(); ++s) {
        ASSERT_EQ(onServer.LineCount(s), onFile.LineCount(s));
        const std::size_t count = onFile.LineCount(s);
        ASSERT_GT(count, 300u);
        // The indexes jump from the end back to the start and into the middle, and include the
        // neighbours 255, 256 and 257, so reads cross both backwards and across adjacent
        // positions.
        for (const std::size_t line : {count - 1, count - count / 3, std::size_t {0}, count / 2, std::size_t {1},
                                       count - 2, std::size_t {257}, std::size_t {256}, std::size_t {255}}) {
            const auto expected = onFile.Line(s, line);
            const auto got = onServer.Line(s, line);
            EXPECT_EQ(got.kind, expected.kind) << s << " " << line;
            EXPECT_EQ(got.cells, expected.cells) << s << " " << line;
        }
    }
}

} // namespace
} // namespace gb
