/*
 * Tests the login library's C++ side against real database folders, on SQLite and, when a server
 * is reachable, on PostgreSQL. DatabaseFolder writes the fixture users through the editor's record
 * code and the rights through the levels code, then spoils two rows with direct SQL. SharedFolder
 * keeps one such folder per engine for the cases that only read, while cases that change files
 * build their own folder or copy the shared one. Parameterised tables drive CheckLogin,
 * WhoMayLogIn and ParseMoment, and the same lookups are repeated through a LoginSession held
 * across cases. Other tests check that a check writes nothing, answers from committed data after a
 * writer dies, waits on a server lock no longer than the lock timeout, and uses the radionaam
 * index.
 */
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "editor/user_form.h"
#include "levels/rights.h"
#include "login/login_check.h"
#include "login/login_queries.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace gb::login {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The days of the second week of December 2026, for the moments of the cases.
constexpr const char* Saturday = "2026-12-12";
// Saturday the 12th, Sunday the 13th and Monday the 14th. In the hours, Monday is day 0 and Sunday
// is day 6, even though this Sunday comes first in the calendar.
constexpr const char* Sunday = "2026-12-13";
constexpr const char* Monday = "2026-12-14";

struct FixtureUser
{
    const char* radionaam;
    const char* password;
    const char* level;
    // A pair sets cell day * HoursPerDay + hour. For example, (6, 23) is Sunday from 23:00 to
    // 23:59. An empty list, as Rommel has, grants no hour at all.
    std::vector<std::pair<int, int>> hours; // (day, hour) granted; day -1 for every hour of the week
};

// Built once and kept. The order matters: ids are recorded in this order, and UserIndex maps a
// name back to its position. Some rows cover special cases: a lower-case level, an unknown level,
// two names that differ only in case, and a name used twice.
const std::vector<FixtureUser>& FixtureUsers()
{
    static const std::vector<FixtureUser> users = {
        {"Jan Peeters", "geheim", "DJ-2", {{0, 0}, {0, 7}, {6, 23}}},
        {"Lies Klein", "wachtwoord", "dj-2", {{0, 7}}},
        {"Piet Nul", "nul", "NONE", {{-1, 0}}},
        {"Mia Vreemd", "vreemd", "Producer", {{-1, 0}}},
        {"Boss", "baas", "BOSS", {{-1, 0}}},
        {"Dj Een", "een", "DJ-1", {{-1, 0}}},
        {"Dj Drie", "drie", "DJ-3", {{-1, 0}}},
        {"Tom", "klein", "DJ-1", {{-1, 0}}},
        {"TOM", "groot", "DJ-1", {{-1, 0}}},
        {"Dubbel", "eerste", "DJ-1", {{-1, 0}}},
        {"Dubbel", "tweede", "DJ-1", {{-1, 0}}},
        {"Rommel", "rommel", "DJ-1", {}}, // its stored password is then made unreadable
        {"Lang", "lang", "DJ-1", {{-1, 0}}}, // its Monday is then made 25 hours long
    };
    return users;
}

// Every right of every level differs from its neighbours, so that a right read from the wrong place shows.
RightsGrid SavedRights()
{
    // (right + level) % 3 per cell. For example, right 0 is 1 at DJ-2 and 0 at BOSS.
    RightsGrid grid {};
    for (int right = 0; right < gb::RightCount; ++right) {
        for (int level = 0; level < LevelCount; ++level) {
            grid[right][level] = (right + level) % 3;
        }
    }
    return grid;
}

void Exec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

// A database folder as the program leaves it: the users written by the editor's code, the rights saved by the
// levels window's code.
class DatabaseFolder
{
public:
    // m_database is built from path() in the initialiser list. This needs m_folder to exist first,
    // which holds because members are built in the order they are declared.
    explicit DatabaseFolder(db::Engine engine = db::Engine::SQLite)
        : m_database(engine, path())
    {
        Encryptie scrambler;
        scrambler.ZetSleutel(SysteemSleutel);
        const std::string database = m_database.file();
        {
            RecordSource record;
            record.DatabaseName(database);
            record.Statement(gb::sql::ById);
            record.Refresh();
            for (const auto& user : FixtureUsers()) {
                UserForm form;
                form.voornaam = user.radionaam;
                form.achternaam = "-";
                form.radionaam = user.radionaam;
                form.level = user.level;
                form.paswoord = user.password;
                // A pair with day -1 grants all the week's hours; any other pair grants a single
                // cell.
                for (const auto& [day, hour] : user.hours) {
                    if (day < 0) {
                        form.hours.fill(true);
                    } else {
                        form.hours[day * HoursPerDay + hour] = true;
                    }
                }
                record.AddNew();
                WriteUser(form, record, scrambler);
                record.Update();
                // Ids are read back after each Update, in fixture order, so id(index) belongs to
                // FixtureUsers()[index].
                m_ids.push_back(std::stoll(*record.Fields("id")));
            }
        }
        // Rommel's stored password is replaced by text that no longer unseals. The cases expect
        // even its right password to be refused as a wrong password.
        m_database.Exec("UPDATE Users SET paswoord = 'v1:rommel' WHERE radionaam = 'Rommel'");
        // Appends one character to Lang's Monday column, making that day 25 hours long. The cases
        // expect the whole of that Monday to be closed, while Lang's other days stay open.
        m_database.Exec("UPDATE Users SET ma = ma || '1' WHERE radionaam = 'Lang'");
        IniComponent ini;
        // The rights are saved last, with the same keyed scrambler.
        SaveRights(ini, scrambler, path(), SavedRights());
    }

    const std::string& path() const { return m_folder.path(); }
    std::string file(const std::string& name) const { return m_folder.file(name); }
    // The id of the fixture user `index` of FixtureUsers().
    long long id(std::size_t index) const { return m_ids.at(index); }

private:
    TempFolder m_folder;
    // Must stay declared after m_folder, since its initialiser reads m_folder's path.
    test::EngineDatabase m_database;
    std::vector<long long> m_ids;
};

// One folder for the cases that only read it, on each engine.
const DatabaseFolder& SharedFolder(db::Engine engine = db::Engine::SQLite)
{
    // Function-local statics, built on first use, so the server folder exists only when a server
    // case runs. Cases that share them must never change them.
    static const DatabaseFolder onFile;
    if (engine == db::Engine::SQLite) {
        return onFile;
    }
    static const DatabaseFolder onServer(db::Engine::PostgreSQL);
    return onServer;
}

std::string CaseName(db::Engine engine, const char* name)
{
    return test::EngineName(engine) + "_" + name;
}

// The position of the first user with exactly this name, so "Dubbel" gives the first of its two
// rows. It returns users.size() when no user matches, which callers check before indexing.
std::size_t UserIndex(const std::string& radionaam)
{
    const auto& users = FixtureUsers();
    const auto found
        = std::ranges::find_if(users, [&](const FixtureUser& user) { return radionaam == user.radionaam; });
    return static_cast<std::size_t>(found - users.begin());
}

// Throws instead of returning an empty optional, so a mistyped moment in a case table fails the
// test loudly.
Moment At(const std::string& text)
{
    const auto moment = ParseMoment(text);
    if (!moment) {
        throw std::invalid_argument("no moment: " + text);
    }
    return *moment;
}

// One level's column of SavedRights. For example, level 3 (BOSS) gives 0, 1, 2, 0, ... for rights
// 0, 1, 2, 3, ...
std::array<int, RightCount> RightsOfLevel(int level)
{
    const RightsGrid grid = SavedRights();
    std::array<int, RightCount> rights {};
    for (int right = 0; right < RightCount; ++right) {
        rights[right] = grid[right][level];
    }
    return rights;
}

struct LoginCase
{
    const char* name;
    std::string radionaam;
    std::string password;
    std::string moment;
    Detail detail;
    Reason reason;
    std::string message;
    // nullptr when no user is let in or found with this password; the id and level are then
    // expected to be 0 and empty.
    const char* who; // the stored radio name of the user that the check finds with the right password, if any
    // Only read when the case is allowed; refused results are expected to carry all-zero rights.
    int level; // the index in Levels of the rights an allowed login gets
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckLoginTest : public testing::TestWithParam<std::tuple<db::Engine, LoginCase>>
{
};

TEST_P(CheckLoginTest, DecidesAsTheStoredUserSays)
{
    const auto& [engine, c] = GetParam();
    GB_SKIP_WITHOUT_SERVER(engine);
    // The shared folder is only read here, so all engine-and-case pairs can use one folder per
    // engine.
    const auto& folder = SharedFolder(engine);
    const LoginResult result = CheckLogin(folder.path(), c.radionaam, c.password, At(c.moment), c.detail);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.allowed, c.reason == Reason::Allowed);
    EXPECT_EQ(result.message, c.message);
    if (c.who) {
        const std::size_t index = UserIndex(c.who);
        EXPECT_EQ(result.id, folder.id(index));
        EXPECT_EQ(result.level, FixtureUsers()[index].level);
    } else {
        EXPECT_EQ(result.id, 0);
        EXPECT_EQ(result.level, "");
    }
    const std::array<int, RightCount> none {};
    EXPECT_EQ(result.rights, result.allowed ? RightsOfLevel(c.level) : none);

    // A session held open across every case, as a handle is, keeps its lookup prepared and answers the same.
    static std::map<db::Engine, std::unique_ptr<LoginSession>> held;
    auto& session = held[engine];
    if (!session) {
        session = std::make_unique<LoginSession>(folder.path());
    }
    const LoginResult again = session->Check(c.radionaam, c.password, At(c.moment), c.detail);
    EXPECT_EQ(again.reason, result.reason);
    EXPECT_EQ(again.message, result.message);
    EXPECT_EQ(again.id, result.id);
    EXPECT_EQ(again.level, result.level);
    EXPECT_EQ(again.rights, result.rights);
}

// Indexes of the levels in the rights grid, as RightsOfLevel takes them.
constexpr int DJ1 = 0, DJ2 = 1, DJ3 = 2, BOSS = 3;
// The single message for both an unknown name and a wrong password when the detail is hidden.
const std::string Hidden = "Onbekende gebruiker of verkeerd paswoord";

// Every case is run on every engine that test::Engines() returns.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckLoginTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(
            // The hours of Jan Peeters: Monday 00 and 07, Sunday 23.
            LoginCase {"hour_7_from_its_start", "Jan Peeters", "geheim", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::Allowed, "Toegang toegestaan", "Jan Peeters", DJ2},
            LoginCase {"hour_7_to_its_last_minute", "Jan Peeters", "geheim", std::string(Monday) + " 07:59",
                       Detail::Hidden, Reason::Allowed, "Toegang toegestaan", "Jan Peeters", DJ2},
            LoginCase {"hour_8_not_granted", "Jan Peeters", "geheim", std::string(Monday) + " 08:00", Detail::Hidden,
                       Reason::OutsideHours, "Geen toegang op maandag om 08:00", "Jan Peeters", DJ2},
            LoginCase {"hour_6_not_granted", "Jan Peeters", "geheim", std::string(Monday) + " 06:59", Detail::Hidden,
                       Reason::OutsideHours, "Geen toegang op maandag om 06:59", "Jan Peeters", DJ2},
            LoginCase {"midnight_starts_monday", "Jan Peeters", "geheim", std::string(Monday) + " 00:00",
                       Detail::Hidden, Reason::Allowed, "Toegang toegestaan", "Jan Peeters", DJ2},
            LoginCase {"sunday_last_minute", "Jan Peeters", "geheim", std::string(Sunday) + " 23:59", Detail::Hidden,
                       Reason::Allowed, "Toegang toegestaan", "Jan Peeters", DJ2},
            LoginCase {"sunday_hour_before", "Jan Peeters", "geheim", std::string(Sunday) + " 22:59", Detail::Hidden,
                       Reason::OutsideHours, "Geen toegang op zondag om 22:59", "Jan Peeters", DJ2},
            LoginCase {"saturday_closed", "Jan Peeters", "geheim", std::string(Saturday) + " 23:00", Detail::Hidden,
                       Reason::OutsideHours, "Geen toegang op zaterdag om 23:00", "Jan Peeters", DJ2},
            LoginCase {"day_of_25_hours_is_closed", "Lang", "lang", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::OutsideHours, "Geen toegang op maandag om 07:00", "Lang", DJ1},
            LoginCase {"level_none", "Piet Nul", "nul", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::LevelNone, "Het toegangsniveau NONE geeft geen toegang", "Piet Nul", DJ1},
            LoginCase {"unknown_level", "Mia Vreemd", "vreemd", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::UnknownLevel, "Onbekend toegangsniveau \"Producer\"", "Mia Vreemd", DJ1},
            LoginCase {"level_in_lower_case", "Lies Klein", "wachtwoord", std::string(Monday) + " 07:30",
                       Detail::Hidden, Reason::Allowed, "Toegang toegestaan", "Lies Klein", DJ2},
            LoginCase {"level_dj1", "Dj Een", "een", std::string(Saturday) + " 12:00", Detail::Hidden, Reason::Allowed,
                       "Toegang toegestaan", "Dj Een", DJ1},
            LoginCase {"level_dj3", "Dj Drie", "drie", std::string(Saturday) + " 12:00", Detail::Hidden,
                       Reason::Allowed, "Toegang toegestaan", "Dj Drie", DJ3},
            LoginCase {"level_boss", "Boss", "baas", std::string(Saturday) + " 12:00", Detail::Hidden, Reason::Allowed,
                       "Toegang toegestaan", "Boss", BOSS},
            LoginCase {"unknown_user_hidden", "Niemand", "geheim", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::UnknownUserOrWrongPassword, Hidden, nullptr, DJ1},
            LoginCase {"unknown_user_shown", "Niemand", "geheim", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::UnknownUser, "Onbekende gebruiker", nullptr, DJ1},
            LoginCase {"wrong_password_hidden", "Jan Peeters", "fout", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::UnknownUserOrWrongPassword, Hidden, nullptr, DJ1},
            LoginCase {"wrong_password_shown", "Jan Peeters", "fout", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            LoginCase {"password_in_other_case", "Jan Peeters", "GEHEIM", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            LoginCase {"password_with_its_start_only", "Jan Peeters", "geheim!", std::string(Monday) + " 07:00",
                       Detail::Shown, Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            LoginCase {"wrong_password_before_closed_hour", "Jan Peeters", "fout", std::string(Saturday) + " 10:00",
                       Detail::Shown, Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            LoginCase {"unreadable_stored_password", "Rommel", "rommel", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            LoginCase {"empty_name", "  ", "", std::string(Monday) + " 07:00", Detail::Shown, Reason::UnknownUser,
                       "Onbekende gebruiker", nullptr, DJ1},
            LoginCase {"name_in_any_case", "jAN pEETERS", "geheim", std::string(Monday) + " 07:00", Detail::Hidden,
                       Reason::Allowed, "Toegang toegestaan", "Jan Peeters", DJ2},
            LoginCase {"name_and_password_trimmed", "  Jan Peeters ", "  geheim   ", std::string(Monday) + " 07:00",
                       Detail::Hidden, Reason::Allowed, "Toegang toegestaan", "Jan Peeters", DJ2},
            LoginCase {"tab_is_part_of_the_password", "Jan Peeters", "geheim\t", std::string(Monday) + " 07:00",
                       Detail::Shown, Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            // Tom and TOM are two users: the exact name decides between them.
            LoginCase {"exact_name_among_cases", "TOM", "groot", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::Allowed, "Toegang toegestaan", "TOM", DJ1},
            LoginCase {"exact_name_other_password", "Tom", "groot", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::WrongPassword, "Verkeerd paswoord", nullptr, DJ1},
            LoginCase {"no_exact_name_among_cases", "tom", "klein", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::UnknownUser, "Onbekende gebruiker", nullptr, DJ1},
            LoginCase {"two_of_the_exact_name", "Dubbel", "eerste", std::string(Monday) + " 07:00", Detail::Shown,
                       Reason::UnknownUser, "Onbekende gebruiker", nullptr, DJ1})),
    [](const auto& info) { return CaseName(std::get<0>(info.param), std::get<1>(info.param).name); });

// A file's bytes and modification time.
using Snapshot = std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;

// Maps each file name in the folder, not its subfolders, to the file's bytes and modification
// time. Two equal snapshots show that nothing was written, made or removed, even by a write that
// left the bytes as they were.
Snapshot Take(const std::string& folder)
{
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = {ReadFile(entry.path().string()), entry.last_write_time()};
    }
    return files;
}

class HeldSessionTest : public testing::TestWithParam<db::Engine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, HeldSessionTest, testing::ValuesIn(test::Engines()),
                         [](const auto& info) { return test::EngineName(info.param); });

// The users.pg of a folder on the test server: its connection string.
std::string ConninfoOf(const DatabaseFolder& folder)
{
    return db::Locate(folder.file("users.mdb")).conninfo;
}

// A held session sees a user changed by another program between two checks: nothing of the row is kept.
TEST_P(HeldSessionTest, SeesAUserChangedBetweenChecks)
{
    // A folder of its own, because this test changes a user.
    const db::Engine engine = GetParam();
    GB_SKIP_WITHOUT_SERVER(engine);
    const DatabaseFolder folder(engine);
    LoginSession session(folder.path());
    const Moment seven = At(std::string(Monday) + " 07:00");
    ASSERT_TRUE(session.Check("Boss", "baas", seven).allowed);

    RecordSource record;
    record.DatabaseName(folder.file("users.mdb"));
    record.Statement(gb::sql::ById);
    record.Refresh();
    // Moves to Boss's row before editing it.
    while (record.Fields("radionaam") != FieldValue("Boss")) {
        record.MoveNext();
    }
    record.Edit();
    // Sealed with the system key, as the fixture's passwords are.
    record.Fields("paswoord", SysteemEncryptie().Versleutel("nieuw"));
    record.Fields("level", "DJ-1");
    record.Update();

    // The old password is refused at once, so the session keeps nothing of the row from the
    // earlier check.
    EXPECT_EQ(session.Check("Boss", "baas", seven, Detail::Shown).reason, Reason::WrongPassword);
    const LoginResult changed = session.Check("Boss", "nieuw", seven);
    EXPECT_TRUE(changed.allowed) << changed.message;
    EXPECT_EQ(changed.level, "DJ-1");
    // The new level brings DJ-1's rights with it.
    EXPECT_EQ(changed.rights, RightsOfLevel(DJ1));
}

// On a server, the check's connection takes its settings with it: read-only, and the lock wait of 2 seconds, so
// that a table locked by another program refuses the login after the wait instead of holding it for ever; once
// the lock is gone the same session checks again.
TEST(HeldSessionOnServer, IsReadOnlyAndWaitsForALockNoLongerThanTheLockTimeout)
{
    GB_SKIP_WITHOUT_SERVER(db::Engine::PostgreSQL);
    const DatabaseFolder folder(db::Engine::PostgreSQL);
    // The options are set directly here, and the server is then asked for them through SHOW.
    db::OpenOptions reader;
    reader.mode = db::OpenMode::ReadOnly;
    reader.lockTimeout = 2000;
    const auto connection = db::OpenPostgres(ConninfoOf(folder), reader);
    // Returns the first column of the SHOW result as text, or an empty string when there is no row
    // or the value is null.
    const auto show = [&connection](const char* setting) {
        const auto query = connection->Prepare(std::string("SHOW ") + setting);
        return query->Step() ? std::string(query->Text(0).value_or("")) : std::string();
    };
    EXPECT_EQ(show("default_transaction_read_only"), "on");
    EXPECT_EQ(show("lock_timeout"), "2s");
    EXPECT_EQ(show("client_encoding"), "UTF8");
    // A write on this connection must fail with the read-only failure.
    try {
        connection->Execute("UPDATE users SET voornaam = 'x'");
        ADD_FAILURE() << "a reader's connection wrote";
    } catch (const db::Error& error) {
        EXPECT_EQ(error.failure(), db::Failure::ReadOnly) << error.what();
    }
    // A connection made anew (the server ended the session) has the same settings.
    db::OpenPostgres(ConninfoOf(folder), db::OpenOptions {})
        ->Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid "
                  "<> pg_backend_pid()");
    // The connection above was among those ended, so these SHOWs run on whatever link it uses
    // afterwards, and that link must still report the same settings.
    EXPECT_EQ(show("default_transaction_read_only"), "on");
    EXPECT_EQ(show("lock_timeout"), "2s");

    LoginSession session(folder.path());
    const Moment seven = At(std::string(Monday) + " 07:00");
    ASSERT_TRUE(session.Check("Boss", "baas", seven).allowed);
    // A second connection with default options, which can write and lock.
    const auto locker = db::OpenPostgres(ConninfoOf(folder), db::OpenOptions {});
    locker->Begin();
    // ACCESS EXCLUSIVE blocks even reads, so the check must wait on the lock.
    locker->Execute("LOCK TABLE users IN ACCESS EXCLUSIVE MODE");
    const auto start = std::chrono::steady_clock::now();
    const LoginResult locked = session.Check("Boss", "baas", seven);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(locked.reason, Reason::DatabaseUnreadable);
    EXPECT_NE(locked.message.find("vergrendeld"), std::string::npos) << locked.message;
    // At least 1.9 seconds, just under the 2-second timeout, and well under 10, so the wait ends
    // through the lock timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    // Ending the transaction frees the table, and the same session then checks successfully.
    locker->Rollback();
    EXPECT_TRUE(session.Check("Boss", "baas", seven).allowed);
}

TEST(CheckLogin, LeavesEveryFileAsItWasAndMakesNone)
{
    DatabaseFolder folder;
    const Snapshot before = Take(folder.path());
    // There is no userlevels.ini beforehand, so one made by a check would show in the comparison.
    ASSERT_TRUE(before.contains("users.mdb"));
    ASSERT_TRUE(before.contains("userlevels.sec"));
    ASSERT_FALSE(before.contains("userlevels.ini"));

    EXPECT_TRUE(CheckLogin(folder.path(), "Boss", "baas", At(std::string(Monday) + " 07:00")).allowed);
    EXPECT_FALSE(CheckLogin(folder.path(), "Boss", "fout", At(std::string(Monday) + " 07:00")).allowed);
    EXPECT_FALSE(CheckLogin(folder.path(), "Niemand", "x", At(std::string(Monday) + " 07:00")).allowed);
    int listed = 0;
    WhoMayLogIn(folder.path(), At(std::string(Monday) + " 07:00"), [&listed](const LoginUser&) { ++listed; });
    EXPECT_GT(listed, 0);

    // The same files with the same bytes and times after three checks and a listing.
    EXPECT_EQ(Take(folder.path()), before);
}

// A writer killed inside its commit: its journal is hot and the file holds some of its pages. The login check
// and the list of who may log in answer from the committed state, at once, and leave no change of users behind.
TEST(CheckLogin, AnswersFromTheCommittedStateAfterAWriterDiedInItsCommit)
{
    DatabaseFolder folder;
    const std::string database = folder.file("users.mdb");
    // The child does the writing, so it can die without any cleanup while the parent waits for it.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child updates every user and inserts 3000 rows, each with 400 hex characters from
        // 200 random bytes. That is roughly 1.2 MB, far beyond a 10-page cache, so changed pages
        // reach the file before any commit.
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        // A small cache: the changes spill into the file long before the commit.
        sqlite3_exec(db,
                     "PRAGMA cache_size = 10; BEGIN; UPDATE Users SET paswoord = 'weg', level = 'NONE';"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                     "INSERT INTO Users (radionaam, opmerking) SELECT 'Nieuw ' || i, hex(randomblob(200)) FROM n;",
                     nullptr, nullptr, nullptr);
        _exit(0); // dies with the transaction open: no rollback, no commit
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    // Without a journal left behind, the rest of the test would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(database + "-journal")) << "the writer left no journal";

    // Boss still logs in with "baas" at BOSS level, which is the state before the writer's UPDATE.
    const LoginResult result = CheckLogin(folder.path(), "Boss", "baas", At(std::string(Monday) + " 07:00"));
    EXPECT_TRUE(result.allowed) << result.message;
    EXPECT_EQ(result.level, "BOSS");
    std::set<std::string> listed;
    WhoMayLogIn(folder.path(), At(std::string(Monday) + " 07:00"),
                [&listed](const LoginUser& user) { listed.insert(user.radionaam); });
    EXPECT_TRUE(listed.contains("Boss"));
    EXPECT_FALSE(listed.contains("Nieuw 1"));
    // The hot journal is gone after the reads, so its pages were rolled back into the file.
    EXPECT_FALSE(std::filesystem::exists(database + "-journal"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM Users", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    // Only the fixture's rows remain; none of the 3000 inserts is left.
    EXPECT_EQ(sqlite3_column_int64(count, 0), static_cast<long long>(FixtureUsers().size()));
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// Each case spoils the shared folder's copy in one way.
struct UnreadableCase
{
    const char* name;
    // Receives the path of a copy, never of the shared folder itself.
    std::function<void(const std::string& folder)> spoil;
    Reason reason;
    const char* file; // the file the message names
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadableTest : public testing::TestWithParam<UnreadableCase>
{
};

TEST_P(UnreadableTest, SaysWhichFileAndWritesNothing)
{
    const auto& c = GetParam();
    TempFolder copy;
    // A recursive copy of the shared folder, so spoiling it leaves the shared one as it was.
    std::filesystem::copy(SharedFolder().path(), copy.path(), std::filesystem::copy_options::recursive);
    c.spoil(copy.path());
    // Taken after spoiling, so the comparison at the end shows only what the check and the list
    // changed.
    const Snapshot before = Take(copy.path());

    const LoginResult result = CheckLogin(copy.path(), "Boss", "baas", At(std::string(Monday) + " 07:00"));
    EXPECT_FALSE(result.allowed);
    EXPECT_EQ(result.reason, c.reason);
    const std::string file = copy.file(c.file);
    const std::string expectedStart = c.reason == Reason::DatabaseUnreadable
        ? "De gebruikersdatabase \"" + file + "\" kan niet gelezen worden: "
        : "Het rechtenbestand \"" + file + "\" kan niet gelezen worden: ";
    EXPECT_TRUE(result.message.starts_with(expectedStart)) << result.message;
    EXPECT_EQ(result.rights, (std::array<int, RightCount> {}));

    // WhoMayLogIn is checked only when the database is unreadable: it must then throw LoginError
    // with the same message.
    if (c.reason == Reason::DatabaseUnreadable) {
        try {
            WhoMayLogIn(copy.path(), At(std::string(Monday) + " 07:00"), [](const LoginUser&) {});
            ADD_FAILURE() << "WhoMayLogIn read an unreadable database";
        } catch (const LoginError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(expectedStart)) << error.what();
        }
    }
    EXPECT_EQ(Take(copy.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableTest,
    testing::Values(
        UnreadableCase {"missing_database",
                        [](const std::string& folder) { std::filesystem::remove(folder + "/users.mdb"); },
                        Reason::DatabaseUnreadable, "users.mdb"},
        UnreadableCase {"foreign_file_as_database",
                        [](const std::string& folder) { WriteFile(folder + "/users.mdb", "[Files]\r\nA=1\r\n"); },
                        Reason::DatabaseUnreadable, "users.mdb"},
        UnreadableCase {"database_without_users",
                        [](const std::string& folder) {
                            std::filesystem::remove(folder + "/users.mdb");
                            Exec(folder + "/users.mdb", "CREATE TABLE Gebruikers (id INTEGER)");
                        },
                        Reason::DatabaseUnreadable, "users.mdb"},
        UnreadableCase {"missing_rights",
                        [](const std::string& folder) { std::filesystem::remove(folder + "/userlevels.sec"); },
                        Reason::RightsUnreadable, "userlevels.sec"},
        UnreadableCase {"tampered_rights",
                        [](const std::string& folder) {
                            std::string sealed = ReadFile(folder + "/userlevels.sec");
                            sealed[sealed.size() / 2] ^= 0x20;
                            WriteFile(folder + "/userlevels.sec", sealed);
                        },
                        Reason::RightsUnreadable, "userlevels.sec"},
        UnreadableCase {"plain_rights_only",
                        [](const std::string& folder) {
                            // Only a plain-text rights file named userlevels.ini is present. The
                            // message still names userlevels.sec, so the plain file is not read in
                            // its place.
                            std::filesystem::rename(folder + "/userlevels.sec", folder + "/userlevels.ini");
                            WriteFile(folder + "/userlevels.ini", "[BOSS]\r\nLive=1\r\n");
                        },
                        Reason::RightsUnreadable, "userlevels.sec"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckLogin, MissingFolderIsUnreadableAndNotMade)
{
    TempFolder parent;
    // The folder is never created.
    const std::string folder = parent.file("weg");
    const LoginResult result = CheckLogin(folder, "Boss", "baas", At(std::string(Monday) + " 07:00"));
    EXPECT_EQ(result.reason, Reason::DatabaseUnreadable);
    EXPECT_NE(result.message.find(folder + "/users.mdb"), std::string::npos) << result.message;
    // The check must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(folder));
    // An empty folder string gives the same reason, and WhoMayLogIn throws for it.
    EXPECT_EQ(CheckLogin("", "Boss", "baas", At(std::string(Monday) + " 07:00")).reason, Reason::DatabaseUnreadable);
    EXPECT_THROW(WhoMayLogIn("", At(std::string(Monday) + " 07:00"), [](const LoginUser&) {}), LoginError);
}

struct WhoCase
{
    const char* name;
    std::string moment;
    std::set<std::string> users;
};

void PrintTo(const WhoCase& c, std::ostream* os)
{
    *os << c.name;
}

class WhoMayLogInTest : public testing::TestWithParam<std::tuple<db::Engine, WhoCase>>
{
};

// Compares bytes after toupper, so "TOM" and "Tom" count as equal and either order passes the sort
// check.
bool BeforeWithoutCase(const std::string& a, const std::string& b)
{
    return std::ranges::lexicographical_compare(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) < std::toupper(y); });
}

// The list names the users that CheckLogin lets in with their own password, and no others, by radio name.
TEST_P(WhoMayLogInTest, AgreesWithCheckLogin)
{
    // Each listed user must match the fixture's id and level, and the list must be sorted by radio
    // name without regard to case.
    const auto& [engine, c] = GetParam();
    GB_SKIP_WITHOUT_SERVER(engine);
    const auto& folder = SharedFolder(engine);
    const Moment moment = At(c.moment);
    std::vector<LoginUser> listed;
    WhoMayLogIn(folder.path(), moment, [&listed](const LoginUser& user) { listed.push_back(user); });

    std::set<std::string> names;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        names.insert(listed[i].radionaam);
        const std::size_t index = UserIndex(listed[i].radionaam);
        ASSERT_LT(index, FixtureUsers().size()) << listed[i].radionaam;
        EXPECT_EQ(listed[i].id, folder.id(index));
        EXPECT_EQ(listed[i].level, FixtureUsers()[index].level);
        if (i > 0) {
            EXPECT_FALSE(BeforeWithoutCase(listed[i].radionaam, listed[i - 1].radionaam)) << "sorted by radio name";
        }
    }
    EXPECT_EQ(names, c.users);
    // Every fixture user is checked with their own password: exactly those allowed must be listed.
    // Both Dubbel rows are refused, since the check finds two users with that name, so neither is
    // listed.
    for (const auto& user : FixtureUsers()) {
        const LoginResult result = CheckLogin(folder.path(), user.radionaam, user.password, moment);
        EXPECT_EQ(result.allowed, names.contains(user.radionaam)) << user.radionaam << ": " << result.message;
    }
}

// At Monday 07:00, Jan and Lies are in their hours; Lang is closed by its 25-hour Monday, Rommel
// has no hours, Piet's level is NONE and Mia's level is unknown. At 08:00 Jan and Lies drop out.
// At Sunday 23:59, Jan's (6, 23) hour and Lang's intact Sunday let them in.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhoMayLogInTest,
    testing::Combine(testing::ValuesIn(test::Engines()),
                     testing::Values(WhoCase {"monday_7",
                                              std::string(Monday) + " 07:00",
                                              {"Boss", "Dj Drie", "Dj Een", "Jan Peeters", "Lies Klein", "TOM", "Tom"}},
                                     WhoCase {"monday_8",
                                              std::string(Monday) + " 08:00",
                                              {"Boss", "Dj Drie", "Dj Een", "TOM", "Tom"}},
                                     WhoCase {"sunday_23",
                                              std::string(Sunday) + " 23:59",
                                              {"Boss", "Dj Drie", "Dj Een", "Jan Peeters", "Lang", "TOM", "Tom"}})),
    [](const auto& info) { return CaseName(std::get<0>(info.param), std::get<1>(info.param).name); });

TEST(WhoMayLogIn, NobodyAtAMomentThatDoesNotExist)
{
    // Each field is out of range once: 30 February, hour 24, minute 60, hour -1 and month 13, plus
    // a year of five digits.
    const std::vector<Moment> moments = {{2026, 2, 30, 7, 0},   {2026, 12, 14, 24, 0}, {2026, 12, 14, 7, 60},
                                         {2026, 12, 14, -1, 0}, {2026, 13, 1, 7, 0},   {67562, 12, 14, 7, 0}};
    for (const auto& moment : moments) {
        int listed = 0;
        WhoMayLogIn(SharedFolder().path(), moment, [&listed](const LoginUser&) { ++listed; });
        // No user is listed, and the check gives OutsideHours with the message for a moment that
        // does not exist.
        EXPECT_EQ(listed, 0) << moment.year << "-" << moment.month << "-" << moment.day << " " << moment.hour;
        const LoginResult result = CheckLogin(SharedFolder().path(), "Boss", "baas", moment);
        EXPECT_EQ(result.reason, Reason::OutsideHours);
        EXPECT_EQ(result.message, "Geen toegang op een tijdstip dat niet bestaat");
    }
}

// The lookups go through the index on the radio name: no scan of the table, no sorting of its rows.
TEST(LoginQueries, UseTheRadionaamIndex)
{
    const auto& folder = SharedFolder();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(folder.file("users.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The lookup by name, plus the listing query of each of the seven days.
    std::vector<std::string> statements = {sql::UserByRadionaam};
    for (int day = 0; day < Days; ++day) {
        statements.push_back(sql::MayLogIn(day));
    }
    for (const auto& statement : statements) {
        sqlite3_stmt* query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + statement).c_str(), -1, &query, nullptr), SQLITE_OK)
            << statement;
        std::vector<std::string> steps;
        while (sqlite3_step(query) == SQLITE_ROW) {
            // Column 3 of an EXPLAIN QUERY PLAN row is the detail text of the step.
            steps.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 3)));
        }
        sqlite3_finalize(query);
        ASSERT_FALSE(steps.empty());
        for (const auto& step : steps) {
            // A TEMP B-TREE step means the rows are sorted or made distinct afterwards; the list
            // must come in order from the index instead.
            EXPECT_EQ(step.find("TEMP B-TREE"), std::string::npos) << statement << ": " << step;
            // Any step that reads the table must go through the radionaam index.
            const bool table = step.starts_with("SCAN") || step.starts_with("SEARCH");
            if (table) {
                EXPECT_NE(step.find("INDEX Users_radionaam"), std::string::npos) << statement << ": " << step;
            }
        }
        // The lookup by name must begin with a SEARCH through the index, not a SCAN.
        if (statement == sql::UserByRadionaam) {
            EXPECT_TRUE(steps.front().starts_with("SEARCH")) << steps.front();
        }
    }
    sqlite3_close(db);
}

TEST(RightName, NamesTheKeysOfTheRightsFileInItsOrder)
{
    const std::vector<std::string> keys = {"Live",       "Semi",     "Alternative", "Interrupt", "JinglePad",
                                           "ManualLoad", "Shutdown", "AudioFrag",   "Edit",      "pasw"};
    for (int index = 0; index < RightCount; ++index) {
        ASSERT_NE(RightName(index), nullptr);
        EXPECT_EQ(RightName(index), keys[index]);
    }
    // Both -1 and RightCount are out of range and give null.
    EXPECT_EQ(RightName(-1), nullptr);
    EXPECT_EQ(RightName(RightCount), nullptr);
}

struct MomentCase
{
    const char* name;
    std::string text;
    // nullopt when the text must be refused.
    std::optional<std::array<int, 5>> fields;
};

void PrintTo(const MomentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseMomentTest : public testing::TestWithParam<MomentCase>
{
};

TEST_P(ParseMomentTest, TakesExactlyARealMinute)
{
    const auto& c = GetParam();
    const auto moment = ParseMoment(c.text);
    ASSERT_EQ(moment.has_value(), c.fields.has_value());
    if (moment) {
        EXPECT_EQ((std::array<int, 5> {moment->year, moment->month, moment->day, moment->hour, moment->minute}),
                  *c.fields);
    }
}

// Only the form YYYY-MM-DD HH:MM, fully zero-padded, is accepted. The leap-year rule is checked
// too: 1900 is not a leap year, while 2000 is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMomentTest,
    testing::Values(MomentCase {"plain", "2026-12-14 07:05", std::array {2026, 12, 14, 7, 5}},
                    MomentCase {"first_minute", "2026-01-01 00:00", std::array {2026, 1, 1, 0, 0}},
                    MomentCase {"last_minute", "2026-12-31 23:59", std::array {2026, 12, 31, 23, 59}},
                    MomentCase {"leap_day", "2024-02-29 12:00", std::array {2024, 2, 29, 12, 0}},
                    MomentCase {"leap_day_of_2000", "2000-02-29 12:00", std::array {2000, 2, 29, 12, 0}},
                    MomentCase {"february_30", "2026-02-30 10:00", std::nullopt},
                    MomentCase {"no_leap_day", "2025-02-29 10:00", std::nullopt},
                    MomentCase {"no_leap_day_of_1900", "1900-02-29 10:00", std::nullopt},
                    MomentCase {"april_31", "2026-04-31 10:00", std::nullopt},
                    MomentCase {"month_13", "2026-13-01 10:00", std::nullopt},
                    MomentCase {"month_0", "2026-00-01 10:00", std::nullopt},
                    MomentCase {"day_0", "2026-12-00 10:00", std::nullopt},
                    MomentCase {"hour_24", "2026-12-14 24:00", std::nullopt},
                    MomentCase {"minute_60", "2026-12-14 23:60", std::nullopt},
                    MomentCase {"hour_not_padded", "2026-12-14 7:00", std::nullopt},
                    MomentCase {"month_not_padded", "2026-1-14 07:00", std::nullopt},
                    MomentCase {"seconds", "2026-12-14 07:00:00", std::nullopt},
                    MomentCase {"letter_t", "2026-12-14T07:00", std::nullopt},
                    MomentCase {"trailing_blank", "2026-12-14 07:00 ", std::nullopt},
                    MomentCase {"leading_blank", " 2026-12-14 07:00", std::nullopt},
                    MomentCase {"sign", "+026-12-14 07:00", std::nullopt},
                    MomentCase {"slashes", "2026/12/14 07:00", std::nullopt}, MomentCase {"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Weekday, CountsFromMonday)
{
    // Day 0 is Monday. For example, 1970-01-01 was a Thursday, so 3, and 2100-03-01 is a Monday,
    // so 0.
    const std::vector<std::pair<std::string, int>> days = {
        {"2026-12-14 07:00", 0}, {"2026-12-15 07:00", 1}, {"2026-12-16 07:00", 2}, {"2026-12-17 07:00", 3},
        {"2026-12-18 07:00", 4}, {"2026-12-12 07:00", 5}, {"2026-12-13 07:00", 6}, {"2000-01-01 00:00", 5},
        {"2024-02-29 00:00", 3}, {"1970-01-01 00:00", 3}, {"2100-03-01 00:00", 0},
    };
    for (const auto& [text, weekday] : days) {
        EXPECT_EQ(Weekday(At(text)), weekday) << text;
    }
}

TEST(Now, IsTheLocalTime)
{
    const std::time_t before = std::time(nullptr);
    const Moment now = Now();
    const std::time_t after = std::time(nullptr);
    std::tm at {};
    at.tm_year = now.year - 1900;
    at.tm_mon = now.month - 1;
    at.tm_mday = now.day;
    at.tm_hour = now.hour;
    at.tm_min = now.minute;
    // A value of -1 lets mktime decide daylight saving time itself, so the moment is read back as
    // local time.
    at.tm_isdst = -1;
    const std::time_t seen = std::mktime(&at);
    EXPECT_LE(seen, after);
    // Now keeps only the minute. At 07:00:59 it gives 07:00, up to 59 seconds before `before`, so
    // a margin of 60 seconds is allowed.
    EXPECT_GT(seen, before - 60) << "the minute of the local time, not of another zone";
}

} // namespace
} // namespace gb::login
