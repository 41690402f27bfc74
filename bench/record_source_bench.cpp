// Refresh of the list's opening statement with 100,000 users, and reading every row after it, beside a plain
// sqlite3 loop over the same query.
#include "bench_support.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <sqlite3.h>

namespace {

constexpr int UserCount = 100000;

void RecordSourceRefresh(benchmark::State& state)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(UserCount));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    for (auto _ : state) {
        source.Refresh();
        benchmark::DoNotOptimize(source.RecordCount());
    }
}

// Refresh, then every column of every row through Fields, as a window that shows all of them would.
void RecordSourceReadAll(benchmark::State& state)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(UserCount));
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

// What any program must do at the least: run the query and look at every column of every row.
void PlainSqliteLoop(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(UserCount).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, gb::sql::ByRadionaamOnOpen, -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
            }
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}

BENCHMARK(RecordSourceRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordSourceReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSqliteLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(
        argc, argv, {{"RecordSourceRefresh", "PlainSqliteLoop"}, {"RecordSourceReadAll", "PlainSqliteLoop"}});
}
