// The import of an export of every user into an empty database, beside the export of the same users as the
// reference: the import reads the file, checks and matches each user, and writes them all, passwords scrambled,
// in one transaction; the export reads them all, unscrambles each password and writes the file. Each also
// reports how much memory one run takes at its peak (peak_MiB), measured in a child process. Beside the import also
// stands a plain importer that inserts each user as it reads its line (the password scrambled), in one transaction
// through SQLite's C interface: the memory that an import needs at the least.
#include "bench_support.h"
#include "components/encryptie.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <vector>

namespace {

std::string Folder()
{
    const auto folder = std::filesystem::temp_directory_path() / "gb-bench-import";
    std::filesystem::create_directories(folder);
    return folder.string();
}

void Export(int users, const std::string& programFolder)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(users));
    source.Statement(gb::sql::ById);
    gb::ExportUsers(source, gb::SysteemEncryptie(), programFolder);
}

// The export of the benchmark's users, made once per run.
std::string ExportOf(int users)
{
    const std::string programFolder = Folder() + "/" + std::to_string(users);
    const std::string file = gb::ExportFile(programFolder);
    if (!std::filesystem::exists(file)) {
        std::filesystem::create_directories(programFolder);
        Export(users, programFolder);
    }
    return file;
}

std::string ImportDatabase()
{
    return Folder() + "/users.mdb";
}

void MakeEmptyDatabase()
{
    std::filesystem::remove(ImportDatabase());
    gb::CreateUsersDatabase(ImportDatabase());
}

void OurImport(int users)
{
    const gb::ImportPlan plan = gb::PlanImport(ExportOf(users), ImportDatabase(), gb::SysteemEncryptie(), false);
    gb::ApplyImport(plan, ImportDatabase(), gb::SysteemEncryptie(), gb::CurrentAuthor("import_bench"));
}

void PlainImport(int users)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(ImportDatabase().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO Users (voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
        "funktie, opmerking, paswoord, level, ma, di, wo, do, vr, za, zo) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        -1, &insert, nullptr);
    std::ifstream in(ExportOf(users), std::ios::binary);
    std::string line;
    std::vector<std::string> fields(20);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t start = 0;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::size_t end = f == 19 ? line.size() : line.find(';', start);
            fields[f] = line.substr(start, end - start);
            start = end + 1;
        }
        fields[11] = gb::SysteemEncryptie().Versleutel(fields[11]);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            sqlite3_bind_text(insert, static_cast<int>(f + 1), fields[f].c_str(), -1, SQLITE_STATIC);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void OurExport(int users)
{
    const std::string programFolder = Folder() + "/reference";
    std::filesystem::create_directories(programFolder);
    Export(users, programFolder);
}

void ImportAllUsers(benchmark::State& state)
{
    const int users = static_cast<int>(state.range(0));
    ExportOf(users);
    for (auto _ : state) {
        state.PauseTiming();
        MakeEmptyDatabase();
        state.ResumeTiming();
        OurImport(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB("import", users);
}

void PlainImportAllUsers(benchmark::State& state)
{
    const int users = static_cast<int>(state.range(0));
    ExportOf(users);
    for (auto _ : state) {
        state.PauseTiming();
        MakeEmptyDatabase();
        state.ResumeTiming();
        PlainImport(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB("plain-import", users);
}

void ExportAllUsers(benchmark::State& state)
{
    const int users = static_cast<int>(state.range(0));
    gb::bench::UsersDatabase(users);
    for (auto _ : state) {
        OurExport(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB("export", users);
}

BENCHMARK(ImportAllUsers)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(PlainImportAllUsers)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(ExportAllUsers)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    const auto prepareImport = [](int users) {
        ExportOf(users);
        MakeEmptyDatabase();
    };
    const auto prepareExport = [](int users) { gb::bench::UsersDatabase(users); };
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"ImportAllUsers", "ExportAllUsers"}, {"ImportAllUsers", "PlainImportAllUsers"}},
                                    {{"import", {prepareImport, OurImport}},
                                     {"plain-import", {prepareImport, PlainImport}},
                                     {"export", {prepareExport, OurExport}}});
}
