// The export of 100,000 users, passwords unscrambled, beside a plain sqlite3 dump of the same columns.
#include "bench_support.h"
#include "components/encryptie.h"
#include "setup/user_export.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <cstdio>
#include <filesystem>
#include <sqlite3.h>

namespace {

constexpr int UserCount = 100000;

std::string OutputFolder()
{
    const auto folder = std::filesystem::temp_directory_path() / "gb-bench-export";
    std::filesystem::create_directories(folder);
    return folder.string();
}

void ExportAllUsers(benchmark::State& state)
{
    gb::Encryptie scrambler;
    scrambler.ZetSleutel(gb::SysteemSleutel);
    const std::string program = OutputFolder();
    for (auto _ : state) {
        gb::RecordSource users;
        users.DatabaseName(gb::bench::UsersDatabase(UserCount));
        users.Statement(gb::sql::ById);
        users.Refresh();
        benchmark::DoNotOptimize(gb::ExportUsers(users, scrambler, program));
    }
}

// The same columns, as they stand, one line per user, to a file.
void PlainDump(benchmark::State& state)
{
    const std::string file = OutputFolder() + "/dump.txt";
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(UserCount).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
                           "funktie, opmerking, paswoord, level, ma, di, wo, do, vr, za, zo FROM Users ORDER BY id",
                           -1, &query, nullptr);
        FILE* out = std::fopen(file.c_str(), "wb");
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int c = 0; c < 20; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, c));
                std::fputs(text ? text : " ", out);
                std::fputc(c == 19 ? '\r' : ';', out);
            }
            std::fputc('\n', out);
        }
        std::fclose(out);
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
}

BENCHMARK(ExportAllUsers)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(PlainDump)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(argc, argv, {{"ExportAllUsers", "PlainDump"}});
}
