// The user list and the user editor at each number of users, beside plain Qt and sqlite3 code doing the same
// work on the same data: opening the list up to its first paint against a plain QTableView showing the same first
// rows; a header sort; opening the editor on a user and saving it against reading and writing that one row.
// The list's opening also reports its peak memory (peak_MiB), measured in a child process.
#include "bench_support.h"
#include "components/encryptie.h"
#include "editor/frmUsers.h"
#include "settings/settings.h"
#include "shell/frmMain.h"
#include "ui/platform.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace {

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

// The program on the database of `users` users.
struct Program
{
    explicit Program(int users)
    {
        state.DatabasePath = std::filesystem::path(gb::bench::UsersDatabase(users)).parent_path().string();
        main.resize(1024, 720);
        main.show();
    }
    PrintedMessages messages;
    gb::QtFolderPicker folders;
    gb::QtProgramEnder ender;
    gb::QtPrinterCheck printers;
    gb::QtFileOpener files;
    gb::QtPreviewDialog previews;
    gb::Services services {messages, folders, ender, printers, files, previews};
    gb::AppState state;
    gb::frmMain main {state, services};
};

int Users(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Opens the list and lets it paint, then closes it again.
void OpenList(Program& program)
{
    gb::frmLijst* list = program.main.ShowLijst();
    benchmark::DoNotOptimize(list->dbgLijst->grab());
    delete list->parentWidget();
}

// Counts the users and shows the first rows in radio name order in a plain table, as large as the list's.
void OpenPlainTable(int users)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(users).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Users", -1, &count, nullptr);
    sqlite3_step(count);
    const auto rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    QStandardItemModel model(0, 6);
    sqlite3_stmt* first = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT id, radionaam, voornaam, achternaam, funktie, level FROM Users ORDER BY radionaam LIMIT 40", -1,
        &first, nullptr);
    while (sqlite3_step(first) == SQLITE_ROW) {
        QList<QStandardItem*> row;
        for (int c = 0; c < 6; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(first, c));
            row << new QStandardItem(QString::fromUtf8(text ? text : ""));
        }
        model.appendRow(row);
    }
    sqlite3_finalize(first);
    sqlite3_close(db);
    benchmark::DoNotOptimize(rows);
    QTableView view;
    view.setModel(&model);
    view.resize(703, 500);
    benchmark::DoNotOptimize(view.grab());
}

void ListOpen(benchmark::State& state)
{
    Program program(Users(state));
    for (auto _ : state) {
        OpenList(program);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB("list", Users(state));
}

void PlainTableOpen(benchmark::State& state)
{
    const int users = Users(state);
    gb::bench::UsersDatabase(users);
    for (auto _ : state) {
        OpenPlainTable(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB("plain-table", users);
}

void ListHeaderSort(benchmark::State& state)
{
    Program program(Users(state));
    gb::frmLijst* list = program.main.ShowLijst();
    int column = 2;
    for (auto _ : state) {
        list->dbgLijst_HeadClick(column);
        benchmark::DoNotOptimize(list->dbgLijst->grab());
        column = column == 2 ? 3 : 2;
    }
    delete list->parentWidget();
}

// A sort is the ids in the new order and the first rows of it.
void PlainSort(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(Users(state)).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* orders[] = {"SELECT id FROM Users ORDER BY voornaam", "SELECT id FROM Users ORDER BY achternaam"};
    int which = 0;
    for (auto _ : state) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, orders[which], -1, &query, nullptr);
        std::vector<std::int64_t> ids;
        while (sqlite3_step(query) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(query, 0));
        }
        sqlite3_finalize(query);
        benchmark::DoNotOptimize(ids.data());
        which = 1 - which;
    }
    sqlite3_close(db);
}

// Opens the editor on the user in the middle of the table and saves it unchanged, as the operator would.
void EditorOpenAndSave(benchmark::State& state)
{
    Program program(Users(state));
    program.state.GebruikerId = Users(state) / 2;
    program.state.NieuweGebruiker = false;
    for (auto _ : state) {
        gb::frmUsers* editor = program.main.ShowUsers();
        editor->cmdSave_Click();
        state.PauseTiming();
        delete editor->parentWidget();
        if (gb::frmLijst* list = program.main.OpenChild<gb::frmLijst>()) {
            delete list->parentWidget();
        }
        state.ResumeTiming();
    }
}

// Reads the user's row, unscrambles its password, scrambles it again and writes the row back in a transaction.
void PlainReadAndWriteRow(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(Users(state)).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    gb::Encryptie scrambler;
    scrambler.ZetSleutel(gb::SysteemSleutel);
    const std::int64_t id = Users(state) / 2;
    for (auto _ : state) {
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM Users WHERE id = ?", -1, &read, nullptr);
        sqlite3_bind_int64(read, 1, id);
        sqlite3_step(read);
        std::vector<std::string> row;
        std::size_t scrambled = 0;
        for (int c = 0; c < sqlite3_column_count(read); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read, c));
            row.emplace_back(text ? text : "");
            if (std::string_view(sqlite3_column_name(read, c)) == "paswoord") {
                scrambled = row.size() - 1;
            }
        }
        sqlite3_finalize(read);
        const std::string password = scrambler.Versleutel(scrambler.Ontsleutel(row[scrambled]));
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* write = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Users SET voornaam = ?, paswoord = ? WHERE id = ?", -1, &write, nullptr);
        sqlite3_bind_text(write, 1, row[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 2, password.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(write, 3, id);
        sqlite3_step(write);
        sqlite3_finalize(write);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

BENCHMARK(ListOpen)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTableOpen)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(ListHeaderSort)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSort)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpenAndSave)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadAndWriteRow)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<Program> measured;
    const gb::bench::Scenarios scenarios = {
        {"list", {[&](int users) { measured = std::make_unique<Program>(users); }, [&](int) { OpenList(*measured); }}},
        {"plain-table", {[](int users) { gb::bench::UsersDatabase(users); }, OpenPlainTable}},
    };
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"ListOpen", "PlainTableOpen"},
                                     {"ListHeaderSort", "PlainSort"},
                                     {"EditorOpenAndSave", "PlainReadAndWriteRow"}},
                                    scenarios);
}
