// The record source beside plain sqlite3 code doing the same work on the same data, at each number of users:
// the list's Refresh (the ids in the statement's order), reading every row, and the keyboard search of the list.
#include "bench_support.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <sqlite3.h>

namespace {

int Users(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

sqlite3* OpenPlain(const benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(Users(state)).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return db;
}

void RecordSourceRefresh(benchmark::State& state)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(Users(state)));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    for (auto _ : state) {
        source.Refresh();
        benchmark::DoNotOptimize(source.RecordCount());
    }
}

// Refresh keeps the ids of the rows in the statement's order: so does this loop.
void PlainIdLoop(benchmark::State& state)
{
    sqlite3* db = OpenPlain(state);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM Users ORDER BY radionaam", -1, &statement, nullptr);
        std::vector<std::int64_t> ids;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(ids.data());
    }
    sqlite3_close(db);
}

// Refresh, then every column of every row through Fields, as a window that shows all of them would.
void RecordSourceReadAll(benchmark::State& state)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(Users(state)));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    for (auto _ : state) {
        source.Refresh();
        std::size_t bytes = 0;
        for (source.MoveFirst(); !source.Eof(); source.MoveNext()) {
            for (auto column : gb::UserColumns) {
                bytes += source.Fields(column).value_or(std::string()).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// Run the query and copy every column of every row.
void PlainReadAll(benchmark::State& state)
{
    sqlite3* db = OpenPlain(state);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, gb::sql::ByRadionaamOnOpen, -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                bytes += text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))).size()
                              : 0;
            }
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}

// Typing "M" in the list sorted by radio name: the row of the first user at or after it.
void RecordSourceKeyboardSearch(benchmark::State& state)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(Users(state)));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    source.Refresh();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.FirstRowAtOrAfter("radionaam", "M"));
    }
}

// The same row number from the index on the radio name.
void PlainPositionQuery(benchmark::State& state)
{
    sqlite3* db = OpenPlain(state);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Users WHERE radionaam IS NULL OR radionaam < 'M'", -1, &statement,
                       nullptr);
    for (auto _ : state) {
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

BENCHMARK(RecordSourceRefresh)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainIdLoop)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordSourceReadAll)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadAll)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordSourceKeyboardSearch)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPositionQuery)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"RecordSourceRefresh", "PlainIdLoop"},
                                     {"RecordSourceReadAll", "PlainReadAll"},
                                     {"RecordSourceKeyboardSearch", "PlainPositionQuery"}});
}
