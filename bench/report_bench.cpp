// The two reports at each number of users, to PDF and to the first page on screen, beside plain QPainter code
// painting the rows of the same queries (each cell in its column, a page at a time, "Pagina n" at the bottom).
// The first page is measured on SQLite and, where GB_TEST_PG names a server, on PostgreSQL (the users of the
// SQLite benchmark database moved there once), beside plain libpq code. Each also reports its peak memory
// (peak_MiB), measured in a child process.
#include "bench_support.h"
#include "db/database.h"
#include "db/users_sql.h"
#include "report/report_definition.h"
#include "ui/report_engine.h"
#include "users/migrate.h"
#include "users/schema.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

// Report 0 loads telefoon.rpt; any other number loads userstat.rpt, both from GB_REPORT_FOLDER.
std::string Definition(int report)
{
    return std::string(GB_REPORT_FOLDER) + (report == 0 ? "/telefoon.rpt" : "/userstat.rpt");
}

// Every PDF run, ours and the plain one, writes this same file in the temp folder, so each run
// overwrites the one before.
QString PdfFile()
{
    return QString::fromStdString((std::filesystem::temp_directory_path() / "gb-bench-report.pdf").string());
}

void OurPdf(int users, int report)
{
    // Each iteration repeats all the steps: it loads the definition, fills it from the SQLite
    // benchmark database of `users` users, and writes every page as PDF.
    gb::FilledReport filled(gb::LoadReportDefinition(Definition(report)), gb::bench::UsersDatabase(users));
    gb::WriteReportPdf(filled, PdfFile());
}

const char* Server()
{
    // Returns null when GB_TEST_PG is unset. The functions that append to it run only after
    // Measure or main has checked that it is set.
    return std::getenv("GB_TEST_PG");
}

// The database folder pointing to a database on the server with the users of the SQLite benchmark database (made
// once per run, dropped by whoever drops the test cluster).
std::string ServerUsers(int users)
{
    // The cache is per process, so each user count is checked or built once per process. The child
    // process that measures memory has its own cache and checks again.
    static std::map<int, std::string> made;
    if (const auto found = made.find(users); found != made.end()) {
        return found->second;
    }
    // The same database as server_transfer_bench's.
    const std::string name = "gb_bench_server_" + std::to_string(users);
    const std::string folder = (std::filesystem::temp_directory_path() / name).string();
    // A database left by an earlier run, or by the process that measures the memory, is used again.
    try {
        auto db = gb::db::OpenPostgres(std::string(Server()) + " dbname=" + name, gb::db::OpenOptions {});
        const auto count = db->Prepare("SELECT count(*) FROM users");
        // The database is reused only when its row count matches exactly. A count that is off, or
        // a failure to connect, falls through to a full rebuild.
        if (count->Step() && count->Int64(0) == users) {
            return made.emplace(users, gb::UsersDatabaseFile(folder)).first->second;
        }
    } catch (const std::exception&) {
        // Not there yet: made below.
    }
    // The folder and the server database are both made again from nothing.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto admin = gb::db::OpenPostgres(std::string(Server()) + " dbname=postgres", gb::db::OpenOptions {});
    // WITH (FORCE) ends other sessions on the database, so the drop does not fail while another
    // connection is open.
    admin->Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    admin->Execute("CREATE DATABASE " + name);
    gb::CreateServerDatabase(folder, std::string(Server()) + " dbname=" + name);
    gb::MigrateUsers(gb::bench::UsersDatabase(users), gb::UsersDatabaseFile(folder), false);
    // ANALYZE gives the planner statistics for the newly filled table before any timed query runs
    // against it.
    gb::db::OpenPostgres(std::string(Server()) + " dbname=" + name, gb::db::OpenOptions {})->Execute("ANALYZE users");
    return made.emplace(users, gb::UsersDatabaseFile(folder)).first->second;
}

std::string ServerConninfo(int users)
{
    // Gives the libpq connection string recorded in the database folder, for the plain code that
    // connects without the database layer.
    return gb::db::Locate(ServerUsers(users)).conninfo;
}

void PaintFirstPage(const std::string& database, int report)
{
    // The definition is loaded and filled again on each call, like OurPdf. The image is thrown
    // away afterwards: only time and memory are measured.
    gb::FilledReport filled(gb::LoadReportDefinition(Definition(report)), database);
    // Pages are laid out only as far as the first one, which Paint then draws as page 0.
    const gb::ReportPages pages(filled, gb::ReportPages::FirstPage {});
    QImage image(800, 1130, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Scales by 800/9921, so 9921 units of the report's coordinates span the image's 800-pixel
    // width.
    painter.scale(800.0 / 9921, 800.0 / 9921);
    pages.Paint(painter, 0);
}

void OurFirstPage(int users, int report)
{
    PaintFirstPage(gb::bench::UsersDatabase(users), report);
}

void OurServerFirstPage(int users, int report)
{
    PaintFirstPage(ServerUsers(users), report);
}

// The rows of a query, one at a time, and how many there are.
struct PlainRows
{
    // `count` runs a separate count of the query's rows and throws the result away. `next` fills
    // `row` with the text of the next row's cells and returns false once no rows are left.
    std::function<void()> count;
    std::function<bool(std::vector<std::string>& row)> next;
};
using PlainSource = std::function<PlainRows(const std::string& query, int limit)>;

// Paints the rows of every section's query, `limit` rows at most, on `device`'s pages; counts them first when
// asked, as a report that numbers its pages must.
void PaintRows(int report, QPaintDevice& device, QPagedPaintDevice* pages, int limit, bool count,
               const PlainSource& source)
{
    const gb::ReportDefinition definition = gb::LoadReportDefinition(Definition(report));
    QPainter painter(&device);
    QFont font("DejaVu Sans");
    font.setPixelSize(device.logicalDpiY() * 9 / 72);
    painter.setFont(font);
    // The row height is one and a half font lines. For example, if `line` is 20, rows start at
    // y=60. A row is painted while y+20 ≤ height−40, so a 1130-high page holds rows at 60 to 1060,
    // which is 51 rows. "Pagina n" goes at y=1110.
    const int line = QFontMetrics(font).height() * 3 / 2;
    const int width = device.width();
    int y = line * 3;
    int page = 1;
    std::vector<std::string> row;
    for (const auto& section : definition.sections) {
        // Each section opens its own query. `y` and `page` carry over from the section before, so
        // the sections continue on the same page.
        PlainRows rows = source(section.query, limit);
        if (count) {
            rows.count();
        }
        for (int done = 0; done < limit && rows.next(row); ++done) {
            if (y + line > device.height() - line * 2) {
                painter.drawText(0, device.height() - line, QString("Pagina %1").arg(page++));
                // Without a paged device (the image), the section's loop stops at the end of the
                // first page.
                if (!pages) {
                    break;
                }
                pages->newPage();
                y = line * 3;
            }
            // The row's cells share the width equally. For example, 4 cells on an 800-wide device
            // get 200 each, at x = 0, 200, 400 and 600.
            const int columns = static_cast<int>(row.size());
            for (int c = 0; c < columns; ++c) {
                painter.drawText(QRect(c * width / columns, y, width / columns, line), Qt::AlignLeft,
                                 QString::fromStdString(row[static_cast<std::size_t>(c)]));
            }
            y += line;
        }
    }
}

// Rows from SQLite, through its C interface.
void PlainPaint(int users, int report, QPaintDevice& device, QPagedPaintDevice* pages, int limit, bool count)
{
    sqlite3* db = nullptr;
    // The database is opened read-only, because the plain code only reads.
    sqlite3_open_v2(gb::bench::UsersDatabase(users).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Statements stay alive until PaintRows returns, because each `next` lambda holds its raw
    // handle. They are finalized together below.
    std::vector<sqlite3_stmt*> statements;
    PaintRows(report, device, pages, limit, count, [&](const std::string& query, int) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, query.c_str(), -1, &rows, nullptr);
        statements.push_back(rows);
        return PlainRows {
            [db, query] {
                sqlite3_stmt* counting = nullptr;
                // Counts by wrapping the section's query as a subquery, in a statement prepared
                // and finalized on each call.
                sqlite3_prepare_v2(db, ("SELECT count(*) FROM (" + query + ")").c_str(), -1, &counting, nullptr);
                sqlite3_step(counting);
                benchmark::DoNotOptimize(sqlite3_column_int64(counting, 0));
                sqlite3_finalize(counting);
            },
            [rows](std::vector<std::string>& row) {
                if (sqlite3_step(rows) != SQLITE_ROW) {
                    return false;
                }
                row.resize(static_cast<std::size_t>(sqlite3_column_count(rows)));
                for (std::size_t c = 0; c < row.size(); ++c) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, static_cast<int>(c)));
                    // A NULL column becomes an empty string.
                    row[c] = text ? text : "";
                }
                return true;
            }};
    });
    for (sqlite3_stmt* statement : statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// Rows from the server through libpq: the count, then the first rows of the query as the server says it.
void PlainServerFirstPage(int users, int report)
{
    QImage image(800, 1130, QImage::Format_RGB32);
    image.fill(Qt::white);
    PGconn* pg = PQconnectdb(ServerConninfo(users).c_str());
    std::vector<PGresult*> results;
    PaintRows(report, image, nullptr, 60, true, [&](const std::string& sqliteQuery, int limit) {
        // The section's SQLite query is turned by ReportQuery into the PostgreSQL form before it
        // is sent.
        const std::string query = gb::db::sql::ReportQuery(gb::db::Engine::PostgreSQL, sqliteQuery);
        // The row index and the result are shared pointers. That way every copy of the `next`
        // lambda that std::function makes sees the same position and the same result.
        auto row = std::make_shared<int>(0);
        auto result = std::make_shared<PGresult*>(nullptr);
        return PlainRows {[pg, query] {
                              PGresult* counted = PQexec(pg, ("SELECT count(*) FROM (" + query + ") AS q").c_str());
                              benchmark::DoNotOptimize(PQgetvalue(counted, 0, 0));
                              PQclear(counted);
                          },
                          [pg, query, limit, row, result, &results](std::vector<std::string>& out) {
                              // The query runs on the first call, with LIMIT applied on the server
                              // so only `limit` rows come back. Each result is kept in `results`
                              // and cleared after painting.
                              if (!*result) {
                                  *result = PQexec(pg, (query + " LIMIT " + std::to_string(limit)).c_str());
                                  results.push_back(*result);
                              }
                              // Once all rows of the limited result are used, for example all 60,
                              // each further call returns false.
                              if (*row >= PQntuples(*result)) {
                                  return false;
                              }
                              out.resize(static_cast<std::size_t>(PQnfields(*result)));
                              for (std::size_t c = 0; c < out.size(); ++c) {
                                  out[c] = PQgetvalue(*result, *row, static_cast<int>(c));
                              }
                              ++*row;
                              return true;
                          }};
    });
    for (PGresult* result : results) {
        PQclear(result);
    }
    PQfinish(pg);
}

void PlainPdf(int users, int report)
{
    QPdfWriter writer(PdfFile());
    // The resolution is set to 1200, and INT32_MAX means no row limit, so every row of every
    // section is painted across as many pages as needed, without counting first.
    writer.setResolution(1200);
    PlainPaint(users, report, writer, &writer, INT32_MAX, false);
}

void PlainFirstPage(int users, int report)
{
    QImage image(800, 1130, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Paints up to 60 rows per section and counts first, as PaintRows does for a report that
    // numbers its pages.
    PlainPaint(users, report, image, nullptr, 60, true);
}

template<void (*Work)(int, int)> void Measure(benchmark::State& state, const char* scenario, bool server = false)
{
    // Argument 0 is the user count and argument 1 is the report, as registered by Reports.
    const int users = static_cast<int>(state.range(0));
    const int report = static_cast<int>(state.range(1));
    if (server && !Server()) {
        state.SkipWithError("GB_TEST_PG is not set: no server to run on");
        return;
    }
    // Builds the SQLite database, and the server copy for server runs, before the timed loop, so
    // their creation is not measured.
    gb::bench::UsersDatabase(users);
    if (server) {
        ServerUsers(users);
    }
    for (auto _ : state) {
        Work(users, report);
    }
    // The scenario prefix plus the report number must match a key registered in main. For example,
    // "pdf-" with report 1 gives "pdf-1".
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB(scenario + std::to_string(report), users);
}

// The scenarios whose memory is measured, one per report.
template<void (*Work)(int, int)> gb::bench::Scenario ForReport(int report, bool server = false)
{
    // The first function prepares the data without measuring it; the second runs one report once
    // for the measured process.
    return {[server](int users) {
                gb::bench::UsersDatabase(users);
                if (server) {
                    ServerUsers(users);
                }
            },
            [report](int users) { Work(users, report); }};
}

// Arguments: the number of users, then the report (0 the telephone list, 1 the statistics).
void Reports(benchmark::internal::Benchmark* benchmark)
{
    // Each user count gets both reports: 10000 and 100000 always, and 1000000 only when
    // GB_BENCH_MILLION is set.
    benchmark->ArgNames({"users", "report"});
    for (const int users : {10000, 100000}) {
        benchmark->Args({users, 0})->Args({users, 1});
    }
    if (std::getenv("GB_BENCH_MILLION")) {
        benchmark->Args({1000000, 0})->Args({1000000, 1});
    }
}

void ReportToPdf(benchmark::State& state)
{
    Measure<OurPdf>(state, "pdf-");
}

void PlainReportToPdf(benchmark::State& state)
{
    Measure<PlainPdf>(state, "plain-pdf-");
}

void ReportFirstPage(benchmark::State& state)
{
    Measure<OurFirstPage>(state, "page-");
}

void PlainReportFirstPage(benchmark::State& state)
{
    Measure<PlainFirstPage>(state, "plain-page-");
}

void ServerReportFirstPage(benchmark::State& state)
{
    Measure<OurServerFirstPage>(state, "server-page-", true);
}

void PlainServerReportFirstPage(benchmark::State& state)
{
    Measure<PlainServerFirstPage>(state, "plain-server-page-", true);
}

BENCHMARK(ReportToPdf)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReportToPdf)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(ReportFirstPage)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReportFirstPage)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(ServerReportFirstPage)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainServerReportFirstPage)->Apply(Reports)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform is set to offscreen before QGuiApplication is made, so fonts, images and PDFs
    // work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gb::bench::Scenarios scenarios;
    for (const int report : {0, 1}) {
        const std::string which = std::to_string(report);
        scenarios["pdf-" + which] = ForReport<OurPdf>(report);
        scenarios["plain-pdf-" + which] = ForReport<PlainPdf>(report);
        scenarios["page-" + which] = ForReport<OurFirstPage>(report);
        scenarios["plain-page-" + which] = ForReport<PlainFirstPage>(report);
        // The server scenarios are registered only when a server is named, matching Measure, which
        // skips those benchmarks otherwise.
        if (Server()) {
            scenarios["server-page-" + which] = ForReport<OurServerFirstPage>(report, true);
            scenarios["plain-server-page-" + which] = ForReport<PlainServerFirstPage>(report, true);
        }
    }
    // Each pair compares our benchmark with its plain counterpart. The scenarios give the child
    // processes what they need to measure peak memory.
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"ReportToPdf", "PlainReportToPdf"},
                                     {"ReportFirstPage", "PlainReportFirstPage"},
                                     {"ServerReportFirstPage", "PlainServerReportFirstPage"}},
                                    scenarios);
}
