#include "db/database.h"
#include "db/users_sql.h"
#include "report/report_definition.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/schema.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>

namespace gb {
namespace {

// 1,200 users over eight levels (written in several ways, and none), some never logged in: both reports run to
// many pages and the statistics to several groups.
constexpr const char* ManyUsers
    = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) INSERT INTO Users (voornaam, "
      "achternaam, radionaam, level, aantal_logins, laatste_login, tel) SELECT 'V' || (i % 13), 'a' || (i % 71), "
      "'R' || i, CASE i % 8 WHEN 0 THEN 'DJ-1' WHEN 1 THEN 'dj-1' WHEN 2 THEN 'BOSS' WHEN 3 THEN ' DJ-2 ' WHEN 4 THEN "
      "'' WHEN 5 THEN NULL WHEN 6 THEN 'Admin' ELSE 'DJ-3' END, i % 5, CASE WHEN i % 5 = 0 THEN NULL ELSE "
      "'2026-12-0' || (i % 9 + 1) || ' 10:00:00' END, '09 ' || i FROM n";

std::string Text(const ReportLine& line)
{
    std::string text = std::to_string(static_cast<int>(line.kind));
    for (const auto& cell : line.cells) {
        text += "|" + cell;
    }
    return text;
}

std::string Definition(const std::string& report)
{
    return std::string(GB_REPORT_FOLDER "/") + report;
}

// A report counted a few rows at a time shows, at every step, the lines that the whole report has there, and
// never fewer lines known than before; it gives its first page long before it has read every row.
class ReportProgressTest : public testing::TestWithParam<std::tuple<db::Engine, const char*>>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(std::get<0>(GetParam()));
        database = std::make_unique<test::EngineDatabase>(std::get<0>(GetParam()), folder.path());
        database->Exec(ManyUsers);
    }

    test::TempFolder folder;
    std::unique_ptr<test::EngineDatabase> database;
};

TEST_P(ReportProgressTest, LinesKnownWhileCountingAreTheLinesOfTheWholeReport)
{
    const auto definition = LoadReportDefinition(Definition(std::get<1>(GetParam())));
    const ReportData whole = RunReport(definition, database->file());

    FilledReport report(definition, database->file());
    ASSERT_EQ(report.SectionCount(), whole.sections.size());
    report.CountRows(100);
    EXPECT_FALSE(report.Counted()) << "the report read every row before its first page";
    EXPECT_GE(report.KnownLineCount(0), 60u) << "a first page of lines is known after 100 rows";

    std::vector<std::size_t> known(report.SectionCount(), 0);
    bool counted = false;
    while (!counted) {
        counted = report.CountRows(37);
        for (std::size_t s = 0; s < report.SectionCount(); ++s) {
            const std::size_t now = report.KnownLineCount(s);
            ASSERT_GE(now, known[s]);
            ASSERT_LE(now, whole.sections[s].lines.size());
            for (std::size_t l = known[s]; l < now; ++l) {
                ASSERT_EQ(Text(report.Line(s, l)), Text(whole.sections[s].lines[l]))
                    << "section " << s << " line " << l;
            }
            known[s] = now;
        }
        // Reading the known lines counted nothing more.
        ASSERT_EQ(report.Counted(), counted);
    }
    for (std::size_t s = 0; s < report.SectionCount(); ++s) {
        EXPECT_TRUE(report.Counted(s));
        EXPECT_EQ(report.LineCount(s), whole.sections[s].lines.size());
        EXPECT_EQ(known[s], whole.sections[s].lines.size());
    }
    // A line read again, out of order, after the count, is still the same.
    EXPECT_EQ(Text(report.Line(0, 3)), Text(whole.sections[0].lines[3]));
}

TEST_P(ReportProgressTest, ALineNotYetCountedCountsTheReportFirst)
{
    const auto definition = LoadReportDefinition(Definition(std::get<1>(GetParam())));
    const ReportData whole = RunReport(definition, database->file());
    FilledReport report(definition, database->file());
    report.CountRows(10);
    const std::size_t last = whole.sections[0].lines.size() - 1;
    EXPECT_EQ(Text(report.Line(0, last)), Text(whole.sections[0].lines[last]));
    EXPECT_TRUE(report.Counted());
}

INSTANTIATE_TEST_SUITE_P(EnginesAndReports, ReportProgressTest,
                         testing::Combine(testing::ValuesIn(test::Engines()),
                                          testing::Values("telefoon.rpt", "userstat.rpt")),
                         [](const auto& info) {
                             return test::EngineName(std::get<0>(info.param))
                                 + (std::string(std::get<1>(info.param)) == "telefoon.rpt" ? "Telefoon" : "Statistiek");
                         });

// The order of each report is served by an index on either engine: a new database has them, an older one gets
// them from AddReportIndexes without a change to its rows, and the report's query then reads the index instead of
// sorting every row first.
class ReportIndexTest : public testing::TestWithParam<db::Engine>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(GetParam());
        database = std::make_unique<test::EngineDatabase>(GetParam(), folder.path());
        database->Exec(ManyUsers);
    }

    std::unique_ptr<db::Connection> Connect() const
    {
        return db::Open(db::Locate(database->file()), db::OpenOptions {});
    }

    int IndexCount() const
    {
        const auto db = Connect();
        const auto count = db->Prepare(db::sql::CountReportIndexes(GetParam()));
        count->Step();
        return static_cast<int>(count->Int64(0));
    }

    // How the engine means to run the first section's query of `report`.
    std::string Plan(const std::string& report) const
    {
        const auto db = Connect();
        std::string plan;
        const std::string query
            = db::sql::ReportQuery(GetParam(), LoadReportDefinition(Definition(report)).sections.front().query);
        if (GetParam() == db::Engine::PostgreSQL) {
            // A small table is sorted rather than read through an index; forbidding the sort shows whether an
            // index gives the order.
            db->Execute("SET enable_sort = off");
            const auto explain = db->Prepare("EXPLAIN " + query);
            while (explain->Step()) {
                plan += std::string(explain->Text(0).value_or("")) + "\n";
            }
            return plan;
        }
        const auto explain = db->Prepare("EXPLAIN QUERY PLAN " + query);
        while (explain->Step()) {
            plan += std::string(explain->Text(3).value_or("")) + "\n";
        }
        return plan;
    }

    std::string ReportLines(const std::string& report) const
    {
        std::string lines;
        for (const auto& section : RunReport(LoadReportDefinition(Definition(report)), database->file()).sections) {
            for (const auto& line : section.lines) {
                lines += Text(line) + "\n";
            }
        }
        return lines;
    }

    test::TempFolder folder;
    std::unique_ptr<test::EngineDatabase> database;
};

TEST_P(ReportIndexTest, ANewDatabaseHasTheIndexesAndTheReportsReadThem)
{
    EXPECT_EQ(IndexCount(), db::sql::ReportIndexes);
    const bool server = GetParam() == db::Engine::PostgreSQL;
    const std::string telephone = Plan("telefoon.rpt");
    EXPECT_NE(telephone.find(server ? "users_telefoonlijst" : "Users_telefoonlijst"), std::string::npos) << telephone;
    EXPECT_EQ(telephone.find(server ? "Sort" : "TEMP B-TREE"), std::string::npos) << telephone;
    const std::string statistics = Plan("userstat.rpt");
    EXPECT_NE(statistics.find(server ? "users_statistiek" : "Users_statistiek"), std::string::npos) << statistics;
    EXPECT_EQ(statistics.find(server ? "Sort" : "TEMP B-TREE"), std::string::npos) << statistics;
}

TEST_P(ReportIndexTest, AnOlderDatabaseGetsTheIndexesWithoutHarm)
{
    const bool server = GetParam() == db::Engine::PostgreSQL;
    database->Exec(server ? "DROP INDEX users_telefoonlijst; DROP INDEX users_statistiek"
                          : "DROP INDEX Users_telefoonlijst; DROP INDEX Users_statistiek");
    ASSERT_EQ(IndexCount(), 0);
    const std::string telephone = ReportLines("telefoon.rpt");
    const std::string statistics = ReportLines("userstat.rpt");
    AddReportIndexes(database->file());
    EXPECT_EQ(IndexCount(), db::sql::ReportIndexes);
    AddReportIndexes(database->file());
    EXPECT_EQ(IndexCount(), db::sql::ReportIndexes);
    EXPECT_EQ(ReportLines("telefoon.rpt"), telephone);
    EXPECT_EQ(ReportLines("userstat.rpt"), statistics);
}

TEST_P(ReportIndexTest, AFolderWithoutADatabaseIsLeftAsItIs)
{
    test::TempFolder empty;
    AddReportIndexes(empty.file("users.mdb"));
    EXPECT_FALSE(std::filesystem::exists(empty.file("users.mdb")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportIndexTest, testing::ValuesIn(test::Engines()),
                         [](const auto& info) { return test::EngineName(info.param); });

} // namespace
} // namespace gb
