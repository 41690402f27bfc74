// The same work on PostgreSQL: the users of the SQLite benchmark database moved to a database on the server that
// GB_TEST_PG names (scripts/pg-test-server.sh start prints it), each beside plain libpq code doing the same work:
// the list's Refresh, the keyboard search, and the login check on its own and on a handle held open.
#include "bench_support.h"
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "db/database.h"
#include "gebruikersbeheer_login.h"
#include "levels/rights.h"
#include "login/login_check.h"
#include "plain_login.h"
#include "users/migrate.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <libpq-fe.h>
#include <map>
#include <sodium.h>
#include <unistd.h>

namespace {

constexpr gb::login::Moment Monday {2026, 12, 7, 7, 30};

struct ServerUsers
{
    std::string folder;
    std::string conninfo;
    std::string radionaam; // a user who may log in on Monday at 07:30
    std::string password;
};

int Users(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

const char* Server()
{
    return std::getenv("GB_TEST_PG");
}

// The database folder pointing to the server, with the users of the SQLite benchmark database (made once).
const ServerUsers& OnServer(int users)
{
    static std::map<int, ServerUsers> made;
    if (const auto found = made.find(users); found != made.end()) {
        return found->second;
    }
    ServerUsers server;
    const std::string name = "gb_bench_" + std::to_string(users) + "_" + std::to_string(::getpid());
    server.folder = (std::filesystem::temp_directory_path() / name).string();
    server.conninfo = std::string(Server()) + " dbname=" + name;
    std::filesystem::create_directories(server.folder);
    gb::db::OpenPostgres(std::string(Server()) + " dbname=postgres", gb::db::OpenOptions {})
        ->Execute("CREATE DATABASE " + name);
    gb::CreateServerDatabase(server.folder, server.conninfo);
    gb::MigrateUsers(gb::bench::UsersDatabase(users), gb::UsersDatabaseFile(server.folder), false);
    gb::RightsGrid grid {};
    for (auto& right : grid) {
        right.fill(1);
    }
    gb::IniComponent ini;
    gb::SaveRights(ini, gb::SysteemEncryptie(), server.folder, grid);
    PGconn* pg = PQconnectdb(server.conninfo.c_str());
    PGresult* result
        = PQexec(pg,
                 "SELECT radionaam, paswoord FROM users AS u WHERE level <> 'NONE' AND substr(ma, 8, 1) = '1' AND "
                 "(SELECT count(*) FROM users WHERE lower(radionaam) = lower(u.radionaam)) = 1 LIMIT 1");
    if (PQntuples(result) == 1) {
        server.radionaam = PQgetvalue(result, 0, 0);
        server.password = gb::SysteemEncryptie().Ontsleutel(PQgetvalue(result, 0, 1));
    }
    PQclear(result);
    PQfinish(pg);
    return made.emplace(users, server).first->second;
}

bool Skipped(benchmark::State& state)
{
    if (!Server()) {
        state.SkipWithError("GB_TEST_PG is not set: start a server with scripts/pg-test-server.sh start FOLDER");
        return true;
    }
    return false;
}

void ServerRefresh(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    gb::RecordSource source;
    source.DatabaseName(gb::UsersDatabaseFile(OnServer(Users(state)).folder));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    for (auto _ : state) {
        source.Refresh();
        benchmark::DoNotOptimize(source.RecordCount());
    }
}

// The ids in the list's order, as Refresh keeps them.
void PlainServerIdLoop(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    PGconn* pg = PQconnectdb(OnServer(Users(state)).conninfo.c_str());
    for (auto _ : state) {
        PGresult* result = PQexec(pg,
                                  "SELECT id FROM users ORDER BY lower(radionaam COLLATE \"C\") COLLATE \"C\" "
                                  "NULLS FIRST, id");
        std::vector<std::int64_t> ids;
        ids.reserve(static_cast<std::size_t>(PQntuples(result)));
        for (int row = 0; row < PQntuples(result); ++row) {
            ids.push_back(std::atoll(PQgetvalue(result, row, 0)));
        }
        PQclear(result);
        benchmark::DoNotOptimize(ids.data());
    }
    PQfinish(pg);
}

void ServerKeyboardSearch(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    gb::RecordSource source;
    source.DatabaseName(gb::UsersDatabaseFile(OnServer(Users(state)).folder));
    source.Statement(gb::sql::ByRadionaamOnOpen);
    source.Refresh();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.FirstRowAtOrAfter("radionaam", "M"));
    }
}

void PlainServerPositionQuery(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    PGconn* pg = PQconnectdb(OnServer(Users(state)).conninfo.c_str());
    PQclear(PQprepare(pg, "position",
                      "SELECT count(*) FROM users WHERE radionaam IS NULL OR lower(radionaam COLLATE \"C\") COLLATE "
                      "\"C\" < $1",
                      1, nullptr));
    const char* prefix = "m";
    for (auto _ : state) {
        PGresult* result = PQexecPrepared(pg, "position", 1, &prefix, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(PQgetvalue(result, 0, 0));
        PQclear(result);
    }
    PQfinish(pg);
}

// A check on its own: connect, look the user up, unscramble and compare, the hour, the rights file.
void ServerCheckLogin(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    const ServerUsers& server = OnServer(Users(state));
    for (auto _ : state) {
        const auto result
            = gb::login::CheckLogin(server.folder, server.radionaam, server.password, Monday, gb::login::Detail::Shown);
        if (!result.allowed) {
            state.SkipWithError(result.message.c_str());
            break;
        }
    }
}

// The lookup of the user by radio name (the index of the folded name) and the row's fields that a check reads.
constexpr const char* PlainServerQuery = "SELECT id, radionaam, paswoord, level, ma FROM users WHERE lower(radionaam "
                                         "COLLATE \"C\") COLLATE \"C\" = lower($1::text COLLATE \"C\")";

gb::bench::PlainRow PlainServerRow(PGresult* result)
{
    gb::bench::PlainRow row;
    row.found = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    if (row.found) {
        row.paswoord = PQgetvalue(result, 0, 2);
        row.level = PQgetvalue(result, 0, 3);
        row.day = PQgetvalue(result, 0, 4);
    }
    return row;
}

// The connection of a plain reader, with the same session settings as the check's (they travel with the
// connection request and cost no round trip).
std::string PlainConninfo(const ServerUsers& server)
{
    return server.conninfo + " client_encoding=UTF8 options='-c default_transaction_read_only=on -c lock_timeout=2000'";
}

// The same work plainly: a connection, the lookup, the password unscrambled and compared, the hour's bit, the
// rights file unscrambled and the level's rights read.
void PlainServerCheck(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    const ServerUsers& server = OnServer(Users(state));
    const std::string conninfo = PlainConninfo(server);
    const std::string rightsFile = gb::ScrambledRightsFile(server.folder);
    const char* name = server.radionaam.c_str();
    for (auto _ : state) {
        PGconn* pg = PQconnectdb(conninfo.c_str());
        PGresult* result = PQexecParams(pg, PlainServerQuery, 1, nullptr, &name, nullptr, nullptr, 0);
        const gb::bench::PlainRow row = PlainServerRow(result);
        PQclear(result);
        const int level = gb::bench::PlainLevel(row.level);
        if (!row.found || level < 0 || !gb::bench::PlainPasswordAndHour(row, server.password, Monday.hour)) {
            state.SkipWithError("the user is not let in");
        }
        std::string text = gb::SysteemEncryptie().OntsleutelInhoud(rightsFile);
        benchmark::DoNotOptimize(gb::bench::PlainRights(text, level));
        sodium_memzero(text.data(), text.size());
        PQfinish(pg);
    }
}

// A check on the library's handle held open: the connection and the rights stay between checks.
void ServerCheckLoginOnHandle(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    const ServerUsers& server = OnServer(Users(state));
    gb_login* handle = gb_login_open(server.folder.c_str());
    const gb_login_moment moment {Monday.year, Monday.month, Monday.day, Monday.hour, Monday.minute};
    gb_login_result result {};
    std::array<char, 512> message {};
    for (auto _ : state) {
        if (gb_login_check(handle, server.radionaam.c_str(), server.password.c_str(), &moment, GB_LOGIN_DETAIL_SHOWN,
                           &result, message.data(), message.size())
            != GB_LOGIN_ALLOWED) {
            state.SkipWithError(message.data());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    gb_login_close(handle);
}

// The same plainly on a connection held open: the lookup prepared once, the rights read before.
void PlainServerCheckOnConnection(benchmark::State& state)
{
    if (Skipped(state)) {
        return;
    }
    const ServerUsers& server = OnServer(Users(state));
    std::string text = gb::SysteemEncryptie().OntsleutelInhoud(gb::ScrambledRightsFile(server.folder));
    std::array<std::array<int, gb::login::RightCount>, 4> rights {};
    for (int level = 0; level < 4; ++level) {
        rights[static_cast<std::size_t>(level)] = gb::bench::PlainRights(text, level);
    }
    PGconn* pg = PQconnectdb(PlainConninfo(server).c_str());
    PQclear(PQprepare(pg, "user", PlainServerQuery, 1, nullptr));
    const char* name = server.radionaam.c_str();
    for (auto _ : state) {
        PGresult* result = PQexecPrepared(pg, "user", 1, &name, nullptr, nullptr, 0);
        const gb::bench::PlainRow row = PlainServerRow(result);
        PQclear(result);
        const int level = gb::bench::PlainLevel(row.level);
        if (!row.found || level < 0 || !gb::bench::PlainPasswordAndHour(row, server.password, Monday.hour)) {
            state.SkipWithError("the user is not let in");
            break;
        }
        benchmark::DoNotOptimize(rights[static_cast<std::size_t>(level)]);
    }
    PQfinish(pg);
}

BENCHMARK(ServerRefresh)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainServerIdLoop)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(ServerKeyboardSearch)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainServerPositionQuery)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerCheckLogin)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainServerCheck)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerCheckLoginOnHandle)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainServerCheckOnConnection)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"ServerRefresh", "PlainServerIdLoop"},
                                     {"ServerKeyboardSearch", "PlainServerPositionQuery"},
                                     {"ServerCheckLogin", "PlainServerCheck"},
                                     {"ServerCheckLoginOnHandle", "PlainServerCheckOnConnection"}});
}
