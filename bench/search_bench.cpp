// The list's search beside the plain query: the ids, in radio-name order, of the users in whom a text occurs in
// one of the five shown columns, and the count of all users that the list shows beside them ("n van m").
#include "bench_support.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <sqlite3.h>

namespace {

constexpr const char* Typed = "an";

int Users(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// What the list does for each text typed into its search box: run the statement again with the filter, and
// count all users.
void RecordSourceSearch(benchmark::State& state)
{
    gb::RecordSource source;
    source.DatabaseName(gb::bench::UsersDatabase(Users(state)));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    source.Filter(Typed);
    for (auto _ : state) {
        source.Refresh();
        benchmark::DoNotOptimize(source.RecordCount());
        benchmark::DoNotOptimize(source.TableCount());
    }
    state.counters["found"] = static_cast<double>(source.RecordCount());
}

// The same ids with SQLite's own LIKE (case-insensitive for ASCII only), and the same count.
void PlainLikeQuery(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(gb::bench::UsersDatabase(Users(state)).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::size_t found = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id FROM Users WHERE radionaam LIKE ?1 OR voornaam LIKE ?1 OR achternaam LIKE ?1 "
                           "OR funktie LIKE ?1 OR level LIKE ?1 ORDER BY radionaam",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, "%an%", -1, SQLITE_STATIC);
        std::vector<std::int64_t> ids;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "SELECT count(*) FROM Users", -1, &statement, nullptr);
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        found = ids.size();
    }
    state.counters["found"] = static_cast<double>(found);
    sqlite3_close(db);
}

BENCHMARK(RecordSourceSearch)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLikeQuery)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(argc, argv, {{"RecordSourceSearch", "PlainLikeQuery"}});
}
