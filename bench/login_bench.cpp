// The login check beside plain code doing the same work. A check on its own (open the database read-only, find
// the user by the radio-name index, unscramble and compare the password, take the hour's bit of the day, unscramble
// the rights file and read the level's rights) against plain code that does exactly that; a check on a handle held
// open (the C interface's gb_login_check, and LoginSession under it) against a prepared lookup on a database opened
// once with the rights already read, and the same unscrambling, comparison and hour bit; an unknown user against a
// wrong password, which should cost the same; and the list of who may log in against the plain query of the same
// hour and levels.
#include "bench_support.h"
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "gebruikersbeheer_login.h"
#include "levels/rights.h"
#include "login/login_check.h"
#include "plain_login.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <sodium.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

using gb::bench::PlainLevel;
using gb::bench::PlainPasswordAndHour;
using gb::bench::PlainRights;
using gb::bench::PlainRow;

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

// The one row of the radio name by the index, stepped to its end as the check does to know it is the only one.
PlainRow PlainFind(sqlite3_stmt* query, const std::string& radionaam)
{
    PlainRow row;
    sqlite3_bind_text(query, 1, radionaam.c_str(), static_cast<int>(radionaam.size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        if (++rows == 1) {
            row.paswoord = reinterpret_cast<const char*>(sqlite3_column_text(query, 2));
            row.level = reinterpret_cast<const char*>(sqlite3_column_text(query, 3));
            row.day = reinterpret_cast<const char*>(sqlite3_column_text(query, 4));
        }
    }
    sqlite3_reset(query);
    row.found = rows == 1;
    return row;
}

constexpr const char* PlainQuery = "SELECT id, radionaam, paswoord, level, ma FROM Users WHERE radionaam = ?1";

// A check on its own done plainly: open, find, unscramble and compare, the hour, the rights file unscrambled and
// the level's rights read.
void PlainCheck(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    const std::string database = gb::bench::UsersDatabase(static_cast<int>(state.range(0)));
    const std::string rightsFile = gb::ScrambledRightsFile(login.folder);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, PlainQuery, -1, &query, nullptr);
        const PlainRow row = PlainFind(query, login.radionaam);
        const int level = PlainLevel(row.level);
        if (!row.found || level < 0 || !PlainPasswordAndHour(row, login.password, Monday.hour)) {
            state.SkipWithError("the user is not let in");
        }
        std::string text = gb::SysteemEncryptie().OntsleutelInhoud(rightsFile);
        benchmark::DoNotOptimize(PlainRights(text, level));
        sodium_memzero(text.data(), text.size());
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

// A check on the library's handle held open, through the C interface as the studio software calls it.
void CheckLoginOnHandle(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    gb_login* handle = gb_login_open(login.folder.c_str());
    const gb_login_moment moment {Monday.year, Monday.month, Monday.day, Monday.hour, Monday.minute};
    gb_login_result result {};
    std::array<char, 256> message {};
    for (auto _ : state) {
        if (gb_login_check(handle, login.radionaam.c_str(), login.password.c_str(), &moment, GB_LOGIN_DETAIL_SHOWN,
                           &result, message.data(), message.size())
            != GB_LOGIN_ALLOWED) {
            state.SkipWithError(message.data());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    gb_login_close(handle);
}

// The same work plainly on a database opened once: the prepared lookup run again, the same unscrambling,
// comparison and hour bit, and the level's rights taken from rights read before.
void PlainCheckOnOpenDatabase(benchmark::State& state)
{
    const Login& login = LoginFor(static_cast<int>(state.range(0)));
    const std::string database = gb::bench::UsersDatabase(static_cast<int>(state.range(0)));
    std::string text = gb::SysteemEncryptie().OntsleutelInhoud(gb::ScrambledRightsFile(login.folder));
    std::array<std::array<int, gb::login::RightCount>, 4> rights {};
    for (int level = 0; level < 4; ++level) {
        rights[static_cast<std::size_t>(level)] = PlainRights(text, level);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, PlainQuery, -1, &query, nullptr);
    for (auto _ : state) {
        const PlainRow row = PlainFind(query, login.radionaam);
        const int level = PlainLevel(row.level);
        if (!row.found || level < 0 || !PlainPasswordAndHour(row, login.password, Monday.hour)) {
            state.SkipWithError("the user is not let in");
            break;
        }
        benchmark::DoNotOptimize(rights[static_cast<std::size_t>(level)]);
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
BENCHMARK(PlainCheck)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginUnknownUser)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginWrongPassword)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginOnHandle)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLoginOnOpenFolder)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCheckOnOpenDatabase)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(WhoMayLogIn)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWhoMayLogIn)->Apply(gb::bench::UserCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return gb::bench::RunAndCompare(argc, argv,
                                    {{"CheckLoginAllowed", "PlainCheck"},
                                     {"CheckLoginUnknownUser", "CheckLoginWrongPassword"},
                                     {"CheckLoginOnHandle", "PlainCheckOnOpenDatabase"},
                                     {"CheckLoginOnOpenFolder", "PlainCheckOnOpenDatabase"},
                                     {"WhoMayLogIn", "PlainWhoMayLogIn"}});
}
