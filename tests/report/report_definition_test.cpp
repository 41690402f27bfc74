#include "report/report_definition.h"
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

void Exec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class ReportFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateUsersDatabase(database);
        Exec(database, R"(INSERT INTO Users (voornaam, achternaam, radionaam, level, aantal_logins, laatste_login,
                                             tel, gsm, email) VALUES
            ('Bram', 'Claes', 'Bram C', 'DJ-1', 10, '2026-12-10 06:55:00', '09 1', '0470', 'b@x'),
            ('Anna', 'Zeeman', 'Anna Z', 'dj-1', 5, '2026-12-11 08:02:13', '09 2', '-', 'a@x'),
            ('Émile', 'Lambert', 'Émile L', 'BOSS', NULL, NULL, NULL, NULL, NULL),
            ('Dirk', 'Aerts', 'Dirk A', NULL, 0, NULL, '-', '-', '-'))");
    }

    test::TempFolder folder;
    std::string database = folder.file("users.mdb");
};

TEST_F(ReportFileTest, StatisticsGroupByLevelWithTotalsAndNeverLoggedIn)
{
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt"), database);
    EXPECT_EQ(data.title, "Gebruikersstatistieken");
    ASSERT_EQ(data.sections.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& line : data.sections[0].lines) {
        texts.push_back(line.kind == Kind::Row ? line.cells[0] + "|" + line.cells[2] + "|" + line.cells[3]
                                               : line.cells[0]);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string> {"Toegangsniveau (geen)", "Dirk A|0|", "(geen): 1 gebruiker(s), samen 0 logins",
                                         "Toegangsniveau BOSS", "Émile L|0|", "BOSS: 1 gebruiker(s), samen 0 logins",
                                         "Toegangsniveau dj-1", "Anna Z|5|11-12-2026 08:02",
                                         "Bram C|10|10-12-2026 06:55", "dj-1: 2 gebruiker(s), samen 15 logins",
                                         "Totaal: 4 gebruiker(s), samen 15 logins"}));
    std::vector<std::string> never;
    for (const auto& line : data.sections[1].lines) {
        never.push_back(line.cells[0]);
    }
    EXPECT_EQ(never, (std::vector<std::string> {"Dirk A", "Émile L", "Nog nooit aangemeld: 2 gebruiker(s)"}));
}

TEST_F(ReportFileTest, TelephoneListSortedByLastName)
{
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt"), database);
    ASSERT_EQ(data.sections.size(), 1u);
    const auto& lines = data.sections[0].lines;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].cells, (std::vector<std::string> {"Aerts Dirk", "Dirk A", "-", "-", "-"}));
    EXPECT_EQ(lines[1].cells[0], "Claes Bram");
    EXPECT_EQ(lines[2].cells, (std::vector<std::string> {"Lambert Émile", "Émile L", "", "", ""}));
    EXPECT_EQ(lines[3].cells[0], "Zeeman Anna");
    EXPECT_EQ(lines[4].cells[0], "4 gebruiker(s)");
}

TEST_F(ReportFileTest, EmptyTableShowsTheEmptyText)
{
    Exec(database, "DELETE FROM Users");
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/userstat.rpt"), database);
    EXPECT_EQ(data.sections[0].lines.back().cells[0], "Totaal: 0 gebruiker(s), samen 0 logins");
    EXPECT_EQ(data.sections[1].lines.front().kind, Kind::Empty);
}

// Rows that other programs wrote may lack a first or a last name: the name shows what there is.
TEST_F(ReportFileTest, NamesWithoutFirstOrLastNameShowTheOtherPart)
{
    Exec(database,
         "DELETE FROM Users; INSERT INTO Users (voornaam, achternaam, radionaam) VALUES"
         " (NULL, 'Peeters', 'P'), ('Jan', NULL, 'J'), (NULL, NULL, 'X')");
    const auto phone = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt"), database);
    std::vector<std::string> phoneNames;
    for (const auto& line : phone.sections[0].lines) {
        if (line.kind == Kind::Row) {
            phoneNames.push_back(line.cells[1] + "=" + line.cells[0]);
        }
    }
    std::ranges::sort(phoneNames);
    EXPECT_EQ(phoneNames, (std::vector<std::string> {"J=Jan", "P=Peeters", "X="}));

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

TEST_F(ReportFileTest, DataFileProblemsAreReportErrors)
{
    const auto definition = LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt");
    test::WriteFile(folder.file("foreign.mdb"), std::string(2048, 'x'));
    for (const auto& file : {folder.file("none.mdb"), folder.file("foreign.mdb"), std::string("/users.mdb")}) {
        EXPECT_THROW(RunReport(definition, file), ReportError) << file;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("none.mdb")));
}

TEST_F(ReportFileTest, ReportsNeverWriteTheDatabase)
{
    auto definition = LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt");
    definition.sections[0].query = "DELETE FROM Users RETURNING radionaam AS naam";
    EXPECT_THROW(RunReport(definition, database), ReportError);
    const auto data = RunReport(LoadReportDefinition(GB_REPORT_FOLDER "/telefoon.rpt"), database);
    EXPECT_EQ(data.sections[0].lines.size(), 5u);
}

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

TEST_P(BadDefinitionTest, NamesTheFileAndLine)
{
    try {
        ParseReportDefinition(GetParam().text, "x.rpt");
        FAIL() << "must be refused";
    } catch (const ReportError& error) {
        EXPECT_EQ(error.number(), ReportError::BadReportFile);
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

TEST(ReportDefinition, UnknownFieldIsAReportError)
{
    test::TempFolder folder;
    CreateUsersDatabase(folder.file("users.mdb"));
    const auto definition = ParseReportDefinition("section = a\nquery = SELECT voornaam FROM Users\n"
                                                  "column = Naam | achternaam\n",
                                                  "x.rpt");
    EXPECT_THROW(RunReport(definition, folder.file("users.mdb")), ReportError);
}

} // namespace
} // namespace gb
