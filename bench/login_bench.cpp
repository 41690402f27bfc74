// The login check beside plain code: one check (open the database read-only, find the user, unscramble and
// compare the password, read the day, unscramble the rights file in memory) against a bare read-only open and
// prepared lookup of the same user by radio name; an unknown user against a wrong password, which should cost
// the same; and the list of who may log in against the plain query of the same hour and levels.
#include "bench_support.h"
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "levels/rights.h"
#include "login/login_check.h"

#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>

namespace {

// Monday 7 December 2026, 07:30.
constexpr gb::login::Moment Monday {2026, 12, 7, 7, 30};

struct Login
{
    std::string folder;
    std::string radionaam;
    std::string password;
};

// The database folder of `users` users with a rights file, and a user who may log in on Monday at 07:30 with
// its password.
const Login& LoginFor(int users)
{
    static std::map<int, Login> logins;
    if (const auto found = logins.find(users); found != logins.end()) {
        return found->second;
    }
    Login login;
    const std::string database = gb::bench::UsersDatabase(users);
    login.folder = std::filesystem::path(database).parent_path().string();
    if (!std::filesystem::exists(gb::ScrambledRightsFile(login.folder))) {
        gb::RightsGrid grid {};
        for (auto& right : grid) {
            right.fill(1);
        }
        gb::IniComponent ini;
        gb::SaveRights(ini, gb::SysteemEncryptie(), login.folder, grid);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT radionaam, paswoord FROM Users AS u WHERE level <> 'NONE' AND substr(ma, 8, 1) = '1' "
                       "AND (SELECT count(*) FROM Users WHERE radionaam = u.radionaam) = 1 LIMIT 1",
                       -1, &query, nullptr);
    if (sqlite3_step(query) == SQLITE_ROW) {
        login.radionaam = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        login.password
            = gb::SysteemEncryptie().Ontsleutel(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return logins.emplace(users, login).first->second;
}

void Check(benchmark::State& state, const std::string& radionaam, const std::string& password,
           gb::login::Reason expected)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto result = gb::login::CheckLogin(login.folder, radionaam, password, Monday, gb::login::Detail::Shown);
        if (result.reason != expected) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void CheckLoginAllowed(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    Check(state, login.radionaam, login.password, gb::login::Reason::Allowed);
}

void CheckLoginWrongPassword(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    Check(state, login.radionaam, login.password + "x", gb::login::Reason::WrongPassword);
}

void CheckLoginUnknownUser(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    Check(state, login.radionaam + "x", login.password, gb::login::Reason::UnknownUser);
}

void PlainLookup(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    const std::string database = gb::bench::UsersDatabase(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, paswoord, level, ma FROM Users WHERE radionaam = ?", -1, &query, nullptr);
        sqlite3_bind_text(query, 1, login.radionaam.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(query) != SQLITE_ROW) {
            state.SkipWithError("the user is not found");
        }
        benchmark::DoNotOptimize(sqlite3_column_text(query, 1));
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
}

// A check on a database folder held open between checks, as a program that checks many logins does.
void CheckLoginOnOpenFolder(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    gb::login::LoginSession session(login.folder);
    for (auto _ : state) {
        const auto result = session.Check(login.radionaam, login.password, Monday, gb::login::Detail::Shown);
        if (result.reason != gb::login::Reason::Allowed) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

// The same lookup on a database opened once: a prepared statement run again.
void PlainLookupOnOpenDatabase(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    const std::string database = gb::bench::UsersDatabase(static_cast<int>(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, paswoord, level, ma FROM Users WHERE radionaam = ?", -1, &query, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(query, 1, login.radionaam.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(query) != SQLITE_ROW) {
            state.SkipWithError("the user is not found");
        }
        benchmark::DoNotOptimize(sqlite3_column_text(query, 1));
        sqlite3_reset(query);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
}

void WhoMayLogIn(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        long long users = 0;
        gb::login::WhoMayLogIn(login.folder, Monday, [&users](const gb::login::LoginUser&) { ++users; });
        benchmark::DoNotOptimize(users);
    }
}

void PlainWhoMayLogIn(benchmark::State& state)
{
    const std::string database = gb::bench::UsersDatabase(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, radionaam, level FROM Users WHERE length(ma) = 24 AND substr(ma, 8, 1) = '1' "
                           "AND level IN ('DJ-1', 'DJ-2', 'DJ-3', 'BOSS') ORDER BY radionaam",
                           -1, &query, nullptr);
        long long users = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            const gb::login::LoginUser user {sqlite3_column_int64(query, 0),
                                             reinterpret_cast<const char*>(sqlite3_column_text(query, 1)),
                                             reinterpret_cast<const char*>(sqlite3_column_text(query, 2))};
            benchmark::DoNotOptimize(user);
            ++users;
        }
        benchmark::DoNotOptimize(users);
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
}

BENCHMARK(CheckLoginAllowed)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLookup)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginUnknownUser)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginWrongPassword)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginOnOpenFolder)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLookupOnOpenDatabase)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(WhoMayLogIn)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWhoMayLogIn)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"CheckLoginAllowed", "PlainLookup"},
                                     {"CheckLoginUnknownUser", "CheckLoginWrongPassword"},
                                     {"CheckLoginOnOpenFolder", "PlainLookupOnOpenDatabase"},
                                     {"WhoMayLogIn", "PlainWhoMayLogIn"}});
}
