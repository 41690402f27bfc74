// The export and the import on PostgreSQL, each beside plain libpq code doing the same work on the same data: the
// users of the SQLite benchmark database moved (MigrateUsers) to a database on the server that GB_TEST_PG names.
// The export reads the twenty columns in id order, unscrambles each password and writes the file (the plain side in
// one go to a temporary file that is flushed and renamed into place). The import reads that export into an empty
// database on the server in one transaction (the plain side inserting each user as it reads its line, the password
// scrambled). Each also reports its peak memory (peak_MiB), measured in a child process.
#include "bench_support.h"
#include "components/encryptie.h"
#include "db/database.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "users/migrate.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

const char* Server()
{
    return std::getenv("GB_TEST_PG");
}

std::string Folder()
{
    const auto folder = std::filesystem::temp_directory_path() / "gb-bench-server-transfer";
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string DatabaseName(const std::string& purpose, int users)
{
    return "gb_transfer_" + purpose + "_" + std::to_string(users);
}

std::string Conninfo(const std::string& folder)
{
    return gb::db::Locate(gb::UsersDatabaseFile(folder)).conninfo;
}

// Makes `folder` a database folder pointing to a new database `name` on the server, with the layout and no users.
std::string ServerFolder(const std::string& name, const std::string& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto admin = gb::db::OpenPostgres(std::string(Server()) + " dbname=postgres", gb::db::OpenOptions {});
    admin->Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    admin->Execute("CREATE DATABASE " + name);
    gb::CreateServerDatabase(folder, std::string(Server()) + " dbname=" + name);
    return folder;
}

// The folder of the server database holding the benchmark's users (made once per run).
std::string UsersOnServer(int users)
{
    static std::map<int, std::string> made;
    if (const auto found = made.find(users); found != made.end()) {
        return found->second;
    }
    // A database left by an earlier run (of this benchmark or of report_bench), or by the process that measures the
    // memory, is used again.
    const std::string name = "gb_bench_server_" + std::to_string(users);
    const std::string kept = (std::filesystem::temp_directory_path() / name).string();
    try {
        auto db = gb::db::OpenPostgres(Conninfo(kept), gb::db::OpenOptions {});
        const auto count = db->Prepare("SELECT count(*) FROM users");
        if (count->Step() && count->Int64(0) == users) {
            return made.emplace(users, kept).first->second;
        }
    } catch (const std::exception&) {
        // Not there yet: made below.
    }
    const std::string folder = ServerFolder(name, kept);
    gb::MigrateUsers(gb::bench::UsersDatabase(users), gb::UsersDatabaseFile(folder), false);
    return made.emplace(users, folder).first->second;
}

// The export of the benchmark's users, from SQLite, made once: what both imports read.
std::string ExportOf(int users)
{
    const std::string programFolder = Folder() + "/export-" + std::to_string(users);
    const std::string file = gb::ExportFile(programFolder);
    if (!std::filesystem::exists(file)) {
        std::filesystem::create_directories(programFolder);
        gb::RecordSource source;
        source.DatabaseName(gb::bench::UsersDatabase(users));
        source.Statement(gb::sql::ById);
        gb::ExportUsers(source, gb::SysteemEncryptie(), programFolder);
    }
    return file;
}

void OurExport(int users)
{
    gb::RecordSource source;
    source.DatabaseName(gb::UsersDatabaseFile(UsersOnServer(users)));
    source.Statement(gb::sql::ById);
    const std::string programFolder = Folder() + "/ours";
    std::filesystem::create_directories(programFolder);
    gb::ExportUsers(source, gb::SysteemEncryptie(), programFolder);
}

void PlainExport(int users)
{
    PGconn* pg = PQconnectdb(Conninfo(UsersOnServer(users)).c_str());
    // A cursor in a transaction, so that the rows come a batch at a time as the export's record source reads them.
    PQclear(PQexec(pg, "BEGIN"));
    PQclear(PQexec(pg,
                   "DECLARE alles NO SCROLL CURSOR FOR SELECT voornaam, achternaam, radionaam, adres, postcode, "
                   "gemeente, tel, gsm, email, funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, "
                   "zo FROM users ORDER BY id"));
    std::string content;
    for (;;) {
        PGresult* rows = PQexec(pg, "FETCH FORWARD 1000 FROM alles");
        const int count = PQntuples(rows);
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < 20; ++c) {
                const bool null = PQgetisnull(rows, r, c) || PQgetlength(rows, r, c) == 0;
                const char* text = PQgetvalue(rows, r, c);
                content += null ? (c >= 13 ? "000000000000000000000000" : " ")
                    : c == 11   ? gb::SysteemEncryptie().Ontsleutel(text)
                                : std::string(text);
                content += c == 19 ? "\r\n" : ";";
            }
        }
        PQclear(rows);
        if (count == 0) {
            break;
        }
    }
    PQclear(PQexec(pg, "COMMIT"));
    PQfinish(pg);
    const std::string file = Folder() + "/plain.exp";
    const std::string temp = file + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(::write(fd, content.data(), content.size()));
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), file.c_str());
}

std::string ImportFolder(int users)
{
    return Folder() + "/" + DatabaseName("import", users);
}

void EmptyImportDatabase(int users)
{
    ServerFolder(DatabaseName("import", users), ImportFolder(users));
}

void OurImport(int users)
{
    const std::string database = gb::UsersDatabaseFile(ImportFolder(users));
    const gb::ImportPlan plan = gb::PlanImport(ExportOf(users), database, gb::SysteemEncryptie(), false);
    gb::ApplyImport(plan, database, gb::SysteemEncryptie(), gb::CurrentAuthor("server_transfer_bench"));
}

// Reads the export a line at a time and inserts each user as it comes, in one transaction.
void PlainImport(int users)
{
    PGconn* pg = PQconnectdb(Conninfo(ImportFolder(users)).c_str());
    PQclear(PQexec(pg, "BEGIN"));
    PQclear(PQprepare(pg, "nieuw",
                      "INSERT INTO users (voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
                      "funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo) VALUES ($1, $2, $3, $4, "
                      "$5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20)",
                      20, nullptr));
    std::ifstream in(ExportOf(users), std::ios::binary);
    std::string line;
    std::vector<std::string> fields(20);
    const char* values[20];
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t start = 0;
        for (int f = 0; f < 20; ++f) {
            const std::size_t end = f == 19 ? line.size() : line.find(';', start);
            fields[f] = line.substr(start, end - start);
            start = end + 1;
        }
        fields[11] = gb::SysteemEncryptie().Versleutel(fields[11]);
        for (int f = 0; f < 20; ++f) {
            values[f] = fields[f].c_str();
        }
        PQclear(PQexecPrepared(pg, "nieuw", 20, values, nullptr, nullptr, 0));
    }
    PQclear(PQexec(pg, "COMMIT"));
    PQfinish(pg);
}

bool Skipped(benchmark::State& state)
{
    if (!Server()) {
        state.SkipWithError("GB_TEST_PG is not set: no server to run on");
        return true;
    }
    return false;
}

template<void (*Export)(int)> void MeasureExport(benchmark::State& state, const char* scenario)
{
    if (Skipped(state)) {
        return;
    }
    const int users = static_cast<int>(state.range(0));
    UsersOnServer(users);
    for (auto _ : state) {
        Export(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB(scenario, users);
}

template<void (*Import)(int)> void MeasureImport(benchmark::State& state, const char* scenario)
{
    if (Skipped(state)) {
        return;
    }
    const int users = static_cast<int>(state.range(0));
    ExportOf(users);
    for (auto _ : state) {
        state.PauseTiming();
        EmptyImportDatabase(users);
        state.ResumeTiming();
        Import(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB(scenario, users);
}

void ServerExport(benchmark::State& state)
{
    MeasureExport<OurExport>(state, "export");
}

void PlainServerExport(benchmark::State& state)
{
    MeasureExport<PlainExport>(state, "plain-export");
}

void ServerImport(benchmark::State& state)
{
    MeasureImport<OurImport>(state, "import");
}

void PlainServerImport(benchmark::State& state)
{
    MeasureImport<PlainImport>(state, "plain-import");
}

BENCHMARK(ServerExport)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PlainServerExport)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ServerImport)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PlainServerImport)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const auto exportData = [](int users) { UsersOnServer(users); };
    const auto importData = [](int users) {
        ExportOf(users);
        EmptyImportDatabase(users);
    };
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"ServerExport", "PlainServerExport"}, {"ServerImport", "PlainServerImport"}},
                                    {{"export", {exportData, OurExport}},
                                     {"plain-export", {exportData, PlainExport}},
                                     {"import", {importData, OurImport}},
                                     {"plain-import", {importData, PlainImport}}});
}
