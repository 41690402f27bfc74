// The user editor at each number of users, on SQLite and on PostgreSQL (GB_TEST_PG), beside plain code doing the
// same work on the same data: opening the editor on a user (its load with the search for the user and the bar's
// "n van m") against opening the database, reading the row by id and unscrambling its password; saving a changed
// field against scrambling the password and updating the row in one transaction. The editor stands alone here, so
// that the list, which a save refreshes when it is open, is not part of the figure.
#include "bench_support.h"
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "db/database.h"
#include "editor/frmUsers.h"
#include "editor/navigation_bar.h"
#include "settings/settings.h"
#include "ui/platform.h"
#include "ui/window_host.h"
#include "users/migrate.h"
#include "users/schema.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Prints the text of every message box to standard error and answers No, so no benchmark waits on
// a dialog and any message the editor raises shows up in the output.
class PrintedMessages : public gb::MessageBoxes
{
public:
    gb::MessageAnswer Show(QWidget*, const QString& text, const QString&, gb::MessageIcon, gb::MessageButtons) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return gb::MessageAnswer::No;
    }
};

// A host without other windows: the editor's save finds no list to refresh.
class LoneHost : public gb::WindowHost
{
public:
    // Every window lookup gives null and the other window calls do nothing.
    QWidget* OpenWindow(gb::WindowKind) const override { return nullptr; }
    QWidget* ShowWindow(gb::WindowKind) override { return nullptr; }
    void Activate(QWidget*) override { }
    void Maximise(QWidget*) override { }
    void Unload(QWidget*) override { }
    // The one real member: the editor's ini component is this object.
    gb::IniComponent& iniCon() override { return ini; }
    gb::IniComponent ini;
};

// Everything a frmUsers is built from. Each benchmark declares it before its editor, so the editor
// goes first when both end.
struct Editing
{
    // Points the state at the database folder and at an existing user rather than a new one, so
    // Form_Load looks that user up.
    explicit Editing(const std::string& folder, std::int64_t id)
    {
        state.DatabasePath = folder;
        state.GebruikerId = static_cast<std::int32_t>(id);
        state.NieuweGebruiker = false;
    }
    PrintedMessages messages;
    gb::QtFolderPicker folders;
    gb::QtProgramEnder ender;
    gb::QtPrinterCheck printers;
    gb::QtFileOpener files;
    gb::QtPreviewDialog previews;
    // Declared after the six members it is built from, since members are initialised in
    // declaration order.
    gb::Services services {messages, folders, ender, printers, files, previews};
    gb::AppState state;
    LoneHost host;
};

int Users(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// The user every benchmark works on: half the count by integer division, 5000 for 10,000 users.
std::int64_t Middle(const benchmark::State& state)
{
    return Users(state) / 2;
}

// The folder of the shared file from UsersDatabase; the editor's saves and PlainSave change that
// same file.
std::string SqliteFolder(int users)
{
    return std::filesystem::path(gb::bench::UsersDatabase(users)).parent_path().string();
}

const char* Server()
{
    return std::getenv("GB_TEST_PG");
}

struct ServerUsers
{
    std::string folder;
    std::string conninfo;
};

// A database folder pointing to a database on the server with the users of the SQLite benchmark database.
const ServerUsers& OnServer(int users)
{
    // One server database per count, cached for the rest of the run. The name carries the process
    // id, so each run of the program makes new databases instead of meeting those of an earlier
    // run.
    static std::map<int, ServerUsers> made;
    if (const auto found = made.find(users); found != made.end()) {
        return found->second;
    }
    ServerUsers server;
    const std::string name = "gb_editor_bench_" + std::to_string(users) + "_" + std::to_string(::getpid());
    server.folder = (std::filesystem::temp_directory_path() / name).string();
    server.conninfo = std::string(Server()) + " dbname=" + name;
    std::filesystem::create_directories(server.folder);
    // CREATE DATABASE runs on a connection to an existing database, here postgres.
    gb::db::OpenPostgres(std::string(Server()) + " dbname=postgres", gb::db::OpenOptions {})
        ->Execute("CREATE DATABASE " + name);
    gb::CreateServerDatabase(server.folder, server.conninfo);
    // The rows come from the seeded SQLite file, so the server benchmarks work on the same user
    // data as the SQLite ones.
    gb::MigrateUsers(gb::bench::UsersDatabase(users), gb::UsersDatabaseFile(server.folder), false);
    return made.emplace(users, server).first->second;
}

// Marks the benchmark as skipped when GB_TEST_PG is unset; callers then return without entering
// the state loop.
bool Skipped(benchmark::State& state)
{
    if (!Server()) {
        state.SkipWithError("GB_TEST_PG is not set: start a server with scripts/pg-test-server.sh start FOLDER");
        return true;
    }
    return false;
}

// Only Form_Load and reading the loaded field are timed; making and destroying the editor run with
// timing paused.
void OpenEditor(benchmark::State& state, const std::string& folder)
{
    Editing editing(folder, Middle(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<gb::frmUsers>(editing.state, editing.services, editing.host);
        state.ResumeTiming();
        editor->Form_Load();
        // Keeps the read of the loaded field from being dropped by the optimiser.
        benchmark::DoNotOptimize(editor->txtRadionaam->text());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

// One editor loaded once, outside the loop. Each round sets funktie to a new text, "Funktie 3" on
// the third, so every save carries a real change; only cmdSave_Click is timed.
void SaveEditor(benchmark::State& state, const std::string& folder)
{
    Editing editing(folder, Middle(state));
    gb::frmUsers editor(editing.state, editing.services, editing.host);
    editor.Form_Load();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.txtFunktie->setText(QString("Funktie %1").arg(++round));
        state.ResumeTiming();
        editor.cmdSave_Click();
    }
}

// Alternates next and previous, starting from the middle user, so the editor moves back and forth
// between two neighbouring users.
void StepEditor(benchmark::State& state, const std::string& folder)
{
    Editing editing(folder, Middle(state));
    gb::frmUsers editor(editing.state, editing.services, editing.host);
    editor.Form_Load();
    auto* next = editor.sdbUsers->findChild<QToolButton*>("sdbUsers_Next");
    auto* previous = editor.sdbUsers->findChild<QToolButton*>("sdbUsers_Previous");
    bool forwards = true;
    for (auto _ : state) {
        (forwards ? next : previous)->click();
        forwards = !forwards;
    }
}

// The SQLite benchmarks differ from the server ones only in the folder they pass.
void EditorOpen(benchmark::State& state)
{
    OpenEditor(state, SqliteFolder(Users(state)));
}

void EditorSave(benchmark::State& state)
{
    SaveEditor(state, SqliteFolder(Users(state)));
}

void EditorStep(benchmark::State& state)
{
    StepEditor(state, SqliteFolder(Users(state)));
}

void ServerEditorOpen(benchmark::State& state)
{
    // Skipped comes first, so OnServer is only reached with GB_TEST_PG set.
    if (!Skipped(state)) {
        OpenEditor(state, OnServer(Users(state)).folder);
    }
}

void ServerEditorSave(benchmark::State& state)
{
    if (!Skipped(state)) {
        SaveEditor(state, OnServer(Users(state)).folder);
    }
}

void ServerEditorStep(benchmark::State& state)
{
    if (!Skipped(state)) {
        StepEditor(state, OnServer(Users(state)).folder);
    }
}

// The columns a save writes, voornaam to zo.
constexpr const char* Update
    = "UPDATE Users SET voornaam = $1, achternaam = $2, radionaam = $3, adres = $4, postcode = $5, gemeente = $6, "
      "tel = $7, gsm = $8, email = $9, funktie = $10, opmerking = $11, paswoord = $12, level = $13, ma = $14, "
      "di = $15, wo = $16, \"do\" = $17, vr = $18, za = $19, zo = $20 WHERE id = $21";
// Placeholders $1 to $20 take the first 20 entries of a row from ReadSqliteRow or ReadServerRow,
// which list the columns in the same order; $21 is the id.
constexpr int Written = 20;

const gb::Encryptie& Scrambler()
{
    return gb::SysteemEncryptie();
}

// The row's 20 written columns as text, from a plain SELECT of them.
std::vector<std::string> ReadSqliteRow(sqlite3* db, std::int64_t id)
{
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, funktie, "
                       "opmerking, paswoord, level, ma, di, wo, do, vr, za, zo, aantal_logins, laatste_login FROM "
                       "Users WHERE id = ?",
                       -1, &read, nullptr);
    // The id is bound as a 64-bit integer to the single placeholder.
    sqlite3_bind_int64(read, 1, id);
    std::vector<std::string> row;
    // An id with no row gives an empty vector; NULL columns become empty strings.
    if (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(read); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read, c));
            row.emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(read);
    return row;
}

// Opens, reads and closes the database in every round, as the editor's load does; index 11 is
// paswoord in the SELECT's column order.
void PlainOpen(benchmark::State& state)
{
    const std::string file = gb::bench::UsersDatabase(Users(state));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const auto row = ReadSqliteRow(db, Middle(state));
        std::string password = Scrambler().Ontsleutel(row[11]);
        benchmark::DoNotOptimize(password.data());
        sqlite3_close(db);
    }
}

// The row is read and its password unscrambled once; each round only changes funktie (index 9),
// scrambles the password again and writes all 20 columns.
void PlainSave(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(Users(state)).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto row = ReadSqliteRow(db, Middle(state));
    const std::string password = Scrambler().Ontsleutel(row[11]);
    sqlite3_stmt* write = nullptr;
    std::string sql = Update;
    // SQLite takes $1 to $21 as named parameters numbered in order of first appearance, so index c
    // + 1 is $(c+1) and one text serves both engines.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &write, nullptr);
    int round = 0;
    for (auto _ : state) {
        row[9] = "Funktie " + std::to_string(++round);
        row[11] = Scrambler().Versleutel(password);
        // BEGIN IMMEDIATE takes the write lock when the transaction starts.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int c = 0; c < Written; ++c) {
            // Each text is bound again in every round, after row[9] and row[11] have their new
            // strings.
            sqlite3_bind_text(write, c + 1, row[static_cast<std::size_t>(c)].c_str(), -1, SQLITE_STATIC);
        }
        sqlite3_bind_int64(write, Written + 1, Middle(state));
        // Exactly one changed row counts as success; anything else skips the benchmark with
        // SQLite's message.
        if (sqlite3_step(write) != SQLITE_DONE || sqlite3_changes(db) != 1) {
            state.SkipWithError(sqlite3_errmsg(db));
        }
        sqlite3_reset(write);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(write);
    sqlite3_close(db);
}

std::vector<std::string> ReadServerRow(PGconn* pg, std::int64_t id)
{
    const std::string text = std::to_string(id);
    const char* values[] = {text.c_str()};
    // The id goes as a text parameter; "do" is quoted because DO is a PostgreSQL keyword.
    PGresult* result = PQexecParams(pg,
                                    "SELECT voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, "
                                    "email, funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo, "
                                    "aantal_logins, laatste_login FROM users WHERE id = $1",
                                    1, nullptr, values, nullptr, nullptr, 0);
    std::vector<std::string> row;
    // Any count of rows other than one leaves the vector empty; PQgetvalue gives an empty string
    // for NULL.
    for (int c = 0; PQntuples(result) == 1 && c < PQnfields(result); ++c) {
        row.emplace_back(PQgetvalue(result, 0, c));
    }
    PQclear(result);
    return row;
}

void PlainServerOpen(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    const std::string conninfo = OnServer(Users(state)).conninfo;
    for (auto _ : state) {
        // A new connection in every round, so connecting is part of the timed work, as opening the
        // database is for the editor.
        PGconn* pg = PQconnectdb(conninfo.c_str());
        const auto row = ReadServerRow(pg, Middle(state));
        std::string password = Scrambler().Ontsleutel(row[11]);
        benchmark::DoNotOptimize(password.data());
        PQfinish(pg);
    }
}

void PlainServerSave(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    // One connection for all rounds; each round is three round trips: BEGIN, the update and
    // COMMIT.
    PGconn* pg = PQconnectdb(OnServer(Users(state)).conninfo.c_str());
    auto row = ReadServerRow(pg, Middle(state));
    const std::string password = Scrambler().Ontsleutel(row[11]);
    const std::string id = std::to_string(Middle(state));
    int round = 0;
    for (auto _ : state) {
        row[9] = "Funktie " + std::to_string(++round);
        row[11] = Scrambler().Versleutel(password);
        std::vector<const char*> values;
        for (int c = 0; c < Written; ++c) {
            values.push_back(row[static_cast<std::size_t>(c)].c_str());
        }
        values.push_back(id.c_str());
        PQclear(PQexec(pg, "BEGIN"));
        PGresult* result = PQexecParams(pg, Update, Written + 1, nullptr, values.data(), nullptr, nullptr, 0);
        // PQcmdTuples gives the number of rows changed as text, so "1" means exactly one.
        if (PQresultStatus(result) != PGRES_COMMAND_OK || std::string(PQcmdTuples(result)) != "1") {
            state.SkipWithError(PQresultErrorMessage(result));
        }
        PQclear(result);
        PQclear(PQexec(pg, "COMMIT"));
    }
    PQfinish(pg);
}

// All benchmarks run with the counts from UserCounts and report in milliseconds, so each pair that
// RunAndCompare divides shares one unit.
BENCHMARK(EditorOpen)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainOpen)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorSave)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSave)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorStep)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(ServerEditorOpen)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainServerOpen)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(ServerEditorSave)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainServerSave)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(ServerEditorStep)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);

} // namespace

// Gives the four pairs for the ratio table; EditorStep and ServerEditorStep are in no pair, so
// they appear only in the console table. No scenarios are passed, so a --peak start finds none and
// returns 2.
int main(int argc, char** argv)
{
    // The offscreen platform lets widgets be made without a display; it is set before
    // QApplication, which must exist before any editor is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"EditorOpen", "PlainOpen"},
                                     {"EditorSave", "PlainSave"},
                                     {"ServerEditorOpen", "PlainServerOpen"},
                                     {"ServerEditorSave", "PlainServerSave"}});
}
