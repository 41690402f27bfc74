// The export of every user, passwords unscrambled, beside plain code doing the same work on the same data: read
// the twenty columns in id order, unscramble each password, join the fields, and write the file in one go to a
// temporary file that is flushed to disk and renamed into place. Each also reports how much memory one export
// takes at its peak (peak_MiB), measured in a child process.
#include "bench_support.h"
#include "components/encryptie.h"
#include "setup/user_export.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

namespace {

std::string OutputFolder()
{
    const auto folder = std::filesystem::temp_directory_path() / "gb-bench-export";
    std::filesystem::create_directories(folder);
    return folder.string();
}

void OurExport(int users)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(users));
    source.Statement(gb::sql::ById);
    gb::ExportUsers(source, gb::SysteemEncryptie(), OutputFolder());
}

void PlainExport(int users)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(users).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, funktie, "
                       "opmerking, paswoord, level, ma, di, wo, do, vr, za, zo FROM Users ORDER BY id",
                       -1, &query, nullptr);
    std::string content;
    while (sqlite3_step(query) == SQLITE_ROW) {
        for (int c = 0; c < 20; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, c));
            content += c == 11 && text ? gb::SysteemEncryptie().Ontsleutel(text) : text ? text : " ";
            content += c == 19 ? "\r\n" : ";";
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    const std::string file = OutputFolder() + "/plain.exp";
    const std::string temp = file + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(::write(fd, content.data(), content.size()));
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), file.c_str());
}

template<void (*Export)(int)> void Measure(benchmark::State& state, const char* scenario)
{
    const int users = static_cast<int>(state.range(0));
    gb::bench::UsersDatabase(users);
    for (auto _ : state) {
        Export(users);
    }
    state.counters["peak_MiB"] = gb::bench::PeakGrowthMiB(scenario, users);
}

void ExportAllUsers(benchmark::State& state)
{
    Measure<OurExport>(state, "export");
}

void PlainExportAllUsers(benchmark::State& state)
{
    Measure<PlainExport>(state, "plain-export");
}

BENCHMARK(ExportAllUsers)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PlainExportAllUsers)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    const auto database = [](int users) { gb::bench::UsersDatabase(users); };
    return gb::bench::RunAndCompare(argc, argv, {{"ExportAllUsers", "PlainExportAllUsers"}},
                                    {{"export", {database, OurExport}}, {"plain-export", {database, PlainExport}}});
}
