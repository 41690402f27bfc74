// The two reports at each number of users, to PDF and to the first page on screen, beside plain QPainter code
// painting the rows of the same queries (each cell in its column, a page at a time, "Pagina n" at the bottom).
// Each also reports its peak memory (peak_MiB), measured in a child process.
#include "bench_support.h"
#include "report/report_definition.h"
#include "ui/report_engine.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <sqlite3.h>

namespace {

std::string Definition(int report)
{
    return std::string(GB_REPORT_FOLDER) + (report == 0 ? "/telefoon.rpt" : "/userstat.rpt");
}

QString PdfFile()
{
    return QString::fromStdString((std::filesystem::temp_directory_path() / "gb-bench-report.pdf").string());
}

void OurPdf(int users, int report)
{
    gb::FilledReport filled(gb::LoadReportDefinition(Definition(report)), gb::bench::UsersDatabase(users));
    gb::WriteReportPdf(filled, PdfFile());
}

void OurFirstPage(int users, int report)
{
    gb::FilledReport filled(gb::LoadReportDefinition(Definition(report)), gb::bench::UsersDatabase(users));
    const gb::ReportPages pages(filled);
    QImage image(800, 1130, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(800.0 / 9921, 800.0 / 9921);
    pages.Paint(painter, 0);
}

// Paints the rows of every section's query, `limit` rows at most, on `device`'s pages; counts them first when
// asked, as a report that numbers its pages must.
void PlainPaint(int users, int report, QPaintDevice& device, QPagedPaintDevice* pages, int limit, bool count)
{
    const gb::ReportDefinition definition = gb::LoadReportDefinition(Definition(report));
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(users).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    QPainter painter(&device);
    QFont font("DejaVu Sans");
    font.setPixelSize(device.logicalDpiY() * 9 / 72);
    painter.setFont(font);
    const int line = QFontMetrics(font).height() * 3 / 2;
    const int width = device.width();
    int y = line * 3;
    int page = 1;
    for (const auto& section : definition.sections) {
        if (count) {
            sqlite3_stmt* counting = nullptr;
            sqlite3_prepare_v2(db, ("SELECT count(*) FROM (" + section.query + ")").c_str(), -1, &counting, nullptr);
            sqlite3_step(counting);
            benchmark::DoNotOptimize(sqlite3_column_int64(counting, 0));
            sqlite3_finalize(counting);
        }
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, section.query.c_str(), -1, &query, nullptr);
        const int columns = sqlite3_column_count(query);
        for (int rows = 0; rows < limit && sqlite3_step(query) == SQLITE_ROW; ++rows) {
            if (y + line > device.height() - line * 2) {
                painter.drawText(0, device.height() - line, QString("Pagina %1").arg(page++));
                if (!pages) {
                    break;
                }
                pages->newPage();
                y = line * 3;
            }
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, c));
                painter.drawText(QRect(c * width / columns, y, width / columns, line), Qt::AlignLeft,
                                 QString::fromUtf8(text ? text : ""));
            }
            y += line;
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
}

void PlainPdf(int users, int report)
{
    QPdfWriter writer(PdfFile());
    writer.setResolution(1200);
    PlainPaint(users, report, writer, &writer, INT32_MAX, false);
}

void PlainFirstPage(int users, int report)
{
    QImage image(800, 1130, QImage::Format_RGB32);
    image.fill(Qt::white);
    PlainPaint(users, report, image, nullptr, 60, true);
}

template<void (*Work)(int, int)> void Measure(benchmark::State& state, const char* scenario)
{
    const int users = static_cast<int>(state.range(0));
    const int report = static_cast<int>(state.range(1));
    gb::bench::UsersDatabase(users);
    for (auto _ : state) {
        Work(users, report);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB(scenario + std::to_string(report), users);
}

// The scenarios whose memory is measured, one per report.
template<void (*Work)(int, int)> gb::bench::Scenario ForReport(int report)
{
    return {[](int users) { gb::bench::UsersDatabase(users); }, [report](int users) { Work(users, report); }};
}

// Arguments: the number of users, then the report (0 the telephone list, 1 the statistics).
void Reports(benchmark::internal::Benchmark* benchmark)
{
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

BENCHMARK(ReportToPdf)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReportToPdf)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(ReportFirstPage)->Apply(Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReportFirstPage)->Apply(Reports)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gb::bench::Scenarios scenarios;
    for (const int report : {0, 1}) {
        const std::string which = std::to_string(report);
        scenarios["pdf-" + which] = ForReport<OurPdf>(report);
        scenarios["plain-pdf-" + which] = ForReport<PlainPdf>(report);
        scenarios["page-" + which] = ForReport<OurFirstPage>(report);
        scenarios["plain-page-" + which] = ForReport<PlainFirstPage>(report);
    }
    return gb::bench::RunAndCompare(
        argc, argv, {{"ReportToPdf", "PlainReportToPdf"}, {"ReportFirstPage", "PlainReportFirstPage"}}, scenarios);
}
