// The user list with 100,000 users: opening it, a header sort and Positioneer on the last row, beside the
// plain sqlite3 queries they run.
#include "bench_support.h"
#include "settings/settings.h"
#include "shell/frmMain.h"
#include "ui/platform.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>

namespace {

constexpr int UserCount = 100000;

// Message boxes must not appear in a benchmark: print them and answer No.
class PrintedMessages : public gb::MessageBoxes
{
public:
    gb::MessageAnswer Show(QWidget*, const QString& text, const QString&, gb::MessageIcon, gb::MessageButtons) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return gb::MessageAnswer::No;
    }
};

struct Program
{
    Program()
    {
        state.DatabasePath = std::filesystem::path(gb::bench::UsersDatabase(UserCount)).parent_path().string();
        main.show();
    }
    PrintedMessages messages;
    gb::QtFolderPicker folders;
    gb::QtProgramEnder ender;
    gb::QtPrinterCheck printers;
    gb::Services services {messages, folders, ender, printers};
    gb::AppState state;
    gb::frmMain main {state, services};
};

// Made after the QApplication and gone before it.
Program* TheProgramInstance = nullptr;

Program& TheProgram()
{
    return *TheProgramInstance;
}

void ListOpen(benchmark::State& state)
{
    auto& program = TheProgram();
    for (auto _ : state) {
        gb::frmLijst* list = program.main.ShowLijst();
        benchmark::DoNotOptimize(list->dbgLijst->model()->rowCount());
        state.PauseTiming();
        delete list->parentWidget();
        state.ResumeTiming();
    }
}

void ListHeaderSort(benchmark::State& state)
{
    gb::frmLijst* list = TheProgram().main.ShowLijst();
    int column = 2;
    for (auto _ : state) {
        list->dbgLijst_HeadClick(column);
        column = column == 2 ? 3 : 2;
        QApplication::processEvents();
    }
    delete list->parentWidget();
}

void ListPositioneerLast(benchmark::State& state)
{
    gb::frmLijst* list = TheProgram().main.ShowLijst();
    const auto last = static_cast<std::int32_t>(list->datUsers.IdAt(list->datUsers.RecordCount() - 1));
    for (auto _ : state) {
        list->Positioneer(last);
        QApplication::processEvents();
    }
    delete list->parentWidget();
}

// The statement as a plain sqlite3 loop would run it for a grid: every column of every row.
void PlainQuery(benchmark::State& state, const char* statement)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(UserCount).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, statement, -1, &query, nullptr);
        const int columns = sqlite3_column_count(query);
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(query, c));
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
}

void PlainQueryRadionaam(benchmark::State& state)
{
    PlainQuery(state, gb::sql::ByRadionaamOnOpen);
}

void PlainQueryVoornaam(benchmark::State& state)
{
    PlainQuery(state, gb::sql::ByVoornaam);
}

BENCHMARK(ListOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(ListHeaderSort)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPositioneerLast)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQueryRadionaam)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQueryVoornaam)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Program program;
    TheProgramInstance = &program;
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"ListOpen", "PlainQueryRadionaam"}, {"ListHeaderSort", "PlainQueryVoornaam"}});
}
