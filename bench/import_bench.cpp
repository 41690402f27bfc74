// The import of an export of every user into an empty database, beside the export of the same users as the
// reference: the import reads the file, checks and matches each user, and writes them all, passwords scrambled,
// in one transaction; the export reads them all, unscrambles each password and writes the file. Each also
// reports how much memory one run takes at its peak (peak_MiB), measured in a child process.
#include "bench_support.h"
#include "components/encryptie.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <filesystem>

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
BENCHMARK(ExportAllUsers)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    const auto prepareImport = [](int users) {
        ExportOf(users);
        MakeEmptyDatabase();
    };
    const auto prepareExport = [](int users) { gb::bench::UsersDatabase(users); };
    return gb::bench::RunAndCompare(argc, argv, {{"ImportAllUsers", "ExportAllUsers"}},
                                    {{"import", {prepareImport, OurImport}}, {"export", {prepareExport, OurExport}}});
}
