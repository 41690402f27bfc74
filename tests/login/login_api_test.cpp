// The login library as a program sees it: the C interface of the shared library, nothing of its inside. The logic
// makes the database folders it reads.
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "editor/user_form.h"
#include "levels/rights.h"
#include "login/gebruikersbeheer_login.h"
#include "support/engines.h"
#include "support/no_access.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace gb {
namespace {

using test::AsNobody;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Saturday 12 December 2026, 21:00: inside every fixture user's hours.
constexpr gb_login_moment Saturday {2026, 12, 12, 21, 0};

// Fills a rights grid with (base + right + level) % 3, so neighbouring cells always differ and
// grids of bases 0, 1 and 2 differ in every cell. For example, right 4 at level 3 gives 1 for base
// 0, 2 for base 1 and 0 for base 2. Tests compare a returned right with the same formula.
RightsGrid GridOf(int base)
{
    RightsGrid grid {};
    for (int right = 0; right < gb::RightCount; ++right) {
        for (int level = 0; level < LevelCount; ++level) {
            grid[right][level] = (base + right + level) % 3;
        }
    }
    return grid;
}

// Opens the file with sqlite3_open, which creates it when it is absent, and runs one statement. An
// ASSERT inside this void helper returns only from the helper, not from the calling test.
void Exec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

// One fixture user as plain text: the radio name is also written as the first name, and the level
// is stored as given, without a check here.
struct Person
{
    const char* radionaam;
    const char* password;
    const char* level;
};

// A database folder as the program leaves it, open to everyone for reading (so that user nobody can read it in
// the cases that take access away from one file only).
class DatabaseFolder
{
public:
    // Builds users.mdb through the program's own record and editor code, sealing each password
    // with the system key, then saves the GridOf(rightsBase) rights. The default people are Boss
    // at BOSS and Dj at DJ-1, and both are granted every hour of the week.
    explicit DatabaseFolder(const std::vector<Person>& people = {{"Boss", "baas", "BOSS"}, {"Dj", "een", "DJ-1"}},
                            int rightsBase = 0)
    {
        // The scrambler is keyed with the system key before WriteUser uses it, so the stored
        // passwords are sealed the way a login check reads them.
        Encryptie scrambler;
        scrambler.ZetSleutel(SysteemSleutel);
        const std::string database = UsersDatabaseFile(path());
        CreateUsersDatabase(database);
        {
            // The record source is scoped to this block, so it is gone before the rights are saved
            // and the permissions are set below.
            RecordSource record;
            record.DatabaseName(database);
            // Every use of RecordSource in these tests sets the database and statement and
            // refreshes before AddNew or Edit.
            record.Statement(gb::sql::ById);
            record.Refresh();
            for (const auto& person : people) {
                UserForm form;
                form.voornaam = person.radionaam;
                form.achternaam = "-";
                form.radionaam = person.radionaam;
                form.level = person.level;
                form.paswoord = person.password;
                // Every hour is granted, so at the fixed Saturday moment only the state of the
                // files decides the answers of FileStateTest.
                form.hours.fill(true);
                record.AddNew();
                WriteUser(form, record, scrambler);
                record.Update();
            }
        }
        // Saved after the users. A second folder with another rightsBase then differs from this
        // one in every right.
        SaveRights(path(), GridOf(rightsBase));
        ::chmod(path().c_str(), 0755);
        ::chmod(file("users.mdb").c_str(), 0644);
        ::chmod(file("userlevels.sec").c_str(), 0644);
    }

    // Writes grid as the rights file of folder with a freshly keyed scrambler. Called on a folder
    // that already exists, it puts a new file in place of the old one, which the handle test uses.
    void SaveRights(const std::string& folder, const RightsGrid& grid) const
    {
        Encryptie scrambler;
        scrambler.ZetSleutel(SysteemSleutel);
        IniComponent ini;
        gb::SaveRights(ini, scrambler, folder, grid);
    }

    // path() is the temporary folder itself; file(name) is a path inside it, for example
    // file("users.mdb") for the database the library reads.
    const std::string& path() const { return m_folder.path(); }
    std::string file(const std::string& name) const { return m_folder.file(name); }

private:
    // The only member, so it is built before the constructor body writes into its folder.
    TempFolder m_folder;
};

// The C result copied into owned storage, so it outlives the local buffers of Check.
struct Answer
{
    int reason;
    std::string message;
    // GB_LOGIN_RIGHT_COUNT values copied one for one from result.rights.
    int rights[GB_LOGIN_RIGHT_COUNT];
};

// Checks at the fixed Saturday moment with a full-size buffer and tests the result's own
// consistency: the returned reason equals result.reason, allowed is 1 exactly when the reason is
// GB_LOGIN_ALLOWED, and message_length equals the length of the text written.
Answer Check(gb_login* login, const char* radionaam, const char* password, int detail = GB_LOGIN_DETAIL_SHOWN)
{
    // Zeroed first, so any field the call leaves untouched reads as 0.
    gb_login_result result {};
    char message[GB_LOGIN_MESSAGE_SIZE];
    const int reason = gb_login_check(login, radionaam, password, &Saturday, detail, &result, message, sizeof message);
    EXPECT_EQ(reason, result.reason);
    EXPECT_EQ(result.allowed, reason == GB_LOGIN_ALLOWED ? 1 : 0);
    EXPECT_EQ(result.message_length, std::strlen(message));
    // Built with empty rights and then filled by std::copy, since a C array member cannot be
    // assigned from another array.
    Answer answer {reason, message, {}};
    std::copy(std::begin(result.rights), std::end(result.rights), answer.rights);
    return answer;
}

// Lists radio names through gb_login_who. The lambda captures nothing, so it converts to the plain
// function pointer the C interface takes, and it reaches the vector through the context pointer.
// Returning 0 from the callback lets the listing go on; FillsTheLevelAndStopsTheListWhenAsked
// returns 1 instead.
std::vector<std::string> Who(gb_login* login, int* reason, std::string* message)
{
    std::vector<std::string> names;
    char buffer[GB_LOGIN_MESSAGE_SIZE];
    *reason = gb_login_who(
        login, &Saturday,
        [](void* context, const gb_login_user* user) {
            static_cast<std::vector<std::string>*>(context)->push_back(user->radionaam);
            return 0;
        },
        &names, buffer, sizeof buffer);
    *message = buffer;
    return names;
}

// Each case leaves the folder in one state; the check and the list must say the same of it, in the words of the
// documentation, and list only those whom the check lets in.
struct StateCase
{
    const char* name;
    // Changes the freshly built folder before the probe runs. For a good folder it does nothing.
    std::function<void(const DatabaseFolder&)> spoil;
    // The reason expected from both the check and the list.
    int reason;
    // Empty when the case expects a login to be allowed.
    const char* file; // the file the message names
    const char* why; // the words after the colon
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileStateTest : public testing::TestWithParam<StateCase>
{
};

// One handle checks Boss and lists the users. Both answers are joined into a single string, so one
// comparison shows every difference between what was expected and what came back.
TEST_P(FileStateTest, CheckAndListSayTheSame)
{
    const auto& c = GetParam();
    DatabaseFolder folder;
    // Runs as the test's own user, before the switch to nobody, so it can still change the files
    // it then takes away.
    c.spoil(folder);
    // The probe runs as user nobody when the tests run as root, whom permissions would not stop.
    const std::string answer = AsNobody([&folder] {
        // Opened inside the probe, so every file is opened as the user whose rights the case is
        // about.
        gb_login* login = gb_login_open(folder.path().c_str());
        const Answer checked = Check(login, "Boss", "baas");
        int reason = 0;
        std::string message;
        const auto names = Who(login, &reason, &message);
        gb_login_close(login);
        std::string listed;
        for (const auto& name : names) {
            listed += name + ";";
        }
        // Format: "reason|message" of the check, a newline, then "reason|message|" followed by
        // each listed name and a semicolon.
        return std::to_string(checked.reason) + "|" + checked.message + "\n" + std::to_string(reason) + "|" + message
            + "|" + listed;
    });
    // For a good folder the check is allowed and the list gives Boss and Dj with an empty message.
    // Otherwise both carry the same reason and message, and the list, being empty, ends in a bare
    // "|".
    std::string expected;
    if (c.reason == GB_LOGIN_ALLOWED) {
        expected = "0|Toegang toegestaan\n0||Boss;Dj;";
    } else {
        // The expected message names the full path of c.file, with an opening chosen by the
        // reason, and ends with c.why. For missing_rights it names userlevels.sec inside the
        // folder.
        const std::string message
            = (c.reason == GB_LOGIN_DATABASE_UNREADABLE ? "De gebruikersdatabase \"" : "Het rechtenbestand \"")
            + folder.file(c.file) + "\" kan niet gelezen worden: " + c.why;
        expected = std::to_string(c.reason) + "|" + message + "\n" + std::to_string(c.reason) + "|" + message + "|";
    }
    EXPECT_EQ(answer, expected);
}

// Mode 0 removes every permission. On a folder it also blocks access to the entries inside it,
// which is why no_access_to_folder names users.mdb.
void NoAccessTo(const std::string& file)
{
    ::chmod(file.c_str(), 0);
}

// One case for each state of the two files. The name field of each case becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    States, FileStateTest,
    testing::Values(
        StateCase {"good", [](const DatabaseFolder&) {}, GB_LOGIN_ALLOWED, "", ""},
        StateCase {"missing_database", [](const DatabaseFolder& f) { std::filesystem::remove(f.file("users.mdb")); },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb", "het bestand of de map bestaat niet"},
        StateCase {"folder_as_database",
                   [](const DatabaseFolder& f) {
                       // A directory in the database's place, which is a different case from a
                       // missing file.
                       std::filesystem::remove(f.file("users.mdb"));
                       std::filesystem::create_directory(f.file("users.mdb"));
                   },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb", "het is een map, geen bestand"},
        StateCase {"foreign_database",
                   [](const DatabaseFolder& f) { WriteFile(f.file("users.mdb"), std::string(4096, 'x')); },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb", "het is geen database"},
        StateCase {"database_without_users",
                   [](const DatabaseFolder& f) {
                       std::filesystem::remove(f.file("users.mdb"));
                       // A real SQLite file whose only table has another name. The chmod after it
                       // makes the file readable by all, as the fixture's own files are.
                       Exec(f.file("users.mdb"), "CREATE TABLE Gebruikers (id INTEGER)");
                       ::chmod(f.file("users.mdb").c_str(), 0644);
                   },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb",
                   "ze heeft niet de tabel Users met de kolommen van dit programma"},
        StateCase {"no_access_to_database", [](const DatabaseFolder& f) { NoAccessTo(f.file("users.mdb")); },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb", "geen toegang (onvoldoende rechten)"},
        StateCase {"no_access_to_folder", [](const DatabaseFolder& f) { NoAccessTo(f.path()); },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb", "geen toegang (onvoldoende rechten)"},
        StateCase {"missing_rights", [](const DatabaseFolder& f) { std::filesystem::remove(f.file("userlevels.sec")); },
                   GB_LOGIN_RIGHTS_UNREADABLE, "userlevels.sec", "het bestand of de map bestaat niet"},
        StateCase {"folder_as_rights",
                   [](const DatabaseFolder& f) {
                       std::filesystem::remove(f.file("userlevels.sec"));
                       std::filesystem::create_directory(f.file("userlevels.sec"));
                   },
                   GB_LOGIN_RIGHTS_UNREADABLE, "userlevels.sec", "het is een map, geen bestand"},
        StateCase {"foreign_rights",
                   [](const DatabaseFolder& f) { WriteFile(f.file("userlevels.sec"), "[BOSS]\r\nLive=1\r\n"); },
                   GB_LOGIN_RIGHTS_UNREADABLE, "userlevels.sec",
                   "het is beschadigd of met een andere sleutel versleuteld"},
        StateCase {"tampered_rights",
                   [](const DatabaseFolder& f) {
                       // XOR with 0x20 changes one bit of the middle byte, so the size stays the
                       // same while the sealed content no longer matches.
                       std::string sealed = ReadFile(f.file("userlevels.sec"));
                       sealed[sealed.size() / 2] ^= 0x20;
                       WriteFile(f.file("userlevels.sec"), sealed);
                   },
                   GB_LOGIN_RIGHTS_UNREADABLE, "userlevels.sec",
                   "het is beschadigd of met een andere sleutel versleuteld"},
        StateCase {"pipe_as_database",
                   [](const DatabaseFolder& f) {
                       // A named pipe in the database's place. Opening a FIFO for reading blocks
                       // until a writer appears, so the case expects a refusal with its own
                       // message rather than a read.
                       std::filesystem::remove(f.file("users.mdb"));
                       ::mkfifo(f.file("users.mdb").c_str(), 0644);
                   },
                   GB_LOGIN_DATABASE_UNREADABLE, "users.mdb", "het is geen gewoon bestand"},
        StateCase {"pipe_as_rights",
                   [](const DatabaseFolder& f) {
                       // The same named pipe, this time in the rights file's place.
                       std::filesystem::remove(f.file("userlevels.sec"));
                       ::mkfifo(f.file("userlevels.sec").c_str(), 0644);
                   },
                   GB_LOGIN_RIGHTS_UNREADABLE, "userlevels.sec", "het is geen gewoon bestand"},
        StateCase {"no_access_to_rights", [](const DatabaseFolder& f) { NoAccessTo(f.file("userlevels.sec")); },
                   GB_LOGIN_RIGHTS_UNREADABLE, "userlevels.sec", "geen toegang (onvoldoende rechten)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A handle keeps the files open between checks, yet sees every change of them.
TEST(LoginHandle, SeesFilesChangedBetweenChecks)
{
    // other holds a Boss with the password "anders" and rights base 1. Its database later replaces
    // this folder's database.
    DatabaseFolder folder;
    DatabaseFolder other({{"Boss", "anders", "BOSS"}}, 1);
    // One handle serves every step below, so each answer shows whether it saw the files' latest
    // state.
    gb_login* login = gb_login_open(folder.path().c_str());
    ASSERT_NE(login, nullptr);

    Answer answer = Check(login, "Boss", "baas");
    ASSERT_EQ(answer.reason, GB_LOGIN_ALLOWED) << answer.message;
    // Level index 3 is BOSS. Right 4 for BOSS is (0 + 4 + 3) % 3 = 1 in GridOf(0), then 2 after
    // the save of base 1, and 0 after the save of base 2, so each save changes the answer.
    const int levelBoss = 3;
    EXPECT_EQ(answer.rights[4], GridOf(0)[4][levelBoss]);

    // New rights saved by the levels window (a new file in its place).
    folder.SaveRights(folder.path(), GridOf(1));
    answer = Check(login, "Boss", "baas");
    EXPECT_EQ(answer.rights[4], GridOf(1)[4][levelBoss]);

    // The same file changed in place, its size kept.
    std::string sealed = ReadFile(folder.file("userlevels.sec"));
    // Rewritten through fopen with "r+b", which neither truncates nor replaces the file: the same
    // file keeps its size and only its content changes.
    sealed[sealed.size() / 2] ^= 0x20;
    {
        std::FILE* file = std::fopen(folder.file("userlevels.sec").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fwrite(sealed.data(), 1, sealed.size(), file);
        std::fclose(file);
    }
    // The changed content must be noticed even though the file is the same file with the same
    // size.
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_RIGHTS_UNREADABLE);
    // A fresh save replaces the spoiled file, and the next check returns base 2's value.
    folder.SaveRights(folder.path(), GridOf(2));
    answer = Check(login, "Boss", "baas");
    EXPECT_EQ(answer.rights[4], GridOf(2)[4][levelBoss]);

    // The database taken away, brought back, and replaced by another.
    std::filesystem::rename(folder.file("users.mdb"), folder.file("weg.mdb"));
    // Renamed away, then back: the handle must fail in between and recover without being reopened.
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_DATABASE_UNREADABLE);
    std::filesystem::rename(folder.file("weg.mdb"), folder.file("users.mdb"));
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_ALLOWED);
    // Copied under another name and then renamed over users.mdb, so the database is replaced in
    // one step. After it, Boss's old password is refused and other's "anders" is let in.
    std::filesystem::copy_file(other.file("users.mdb"), folder.file("nieuw.mdb"));
    std::filesystem::rename(folder.file("nieuw.mdb"), folder.file("users.mdb"));
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_WRONG_PASSWORD);
    EXPECT_EQ(Check(login, "Boss", "anders").reason, GB_LOGIN_ALLOWED);
    gb_login_close(login);
}

// A folder whose users.pg names a server: one handle checks logins and lists users from the server, sees a change
// made there at its next check, and never makes users.mdb.
TEST(LoginHandle, ReachesTheServerThatUsersPgNames)
{
    GB_SKIP_WITHOUT_SERVER(db::Engine::PostgreSQL);
    TempFolder folder;
    // The users of this folder live on the test server; server.file() is the name the record
    // source is given.
    const test::EngineDatabase server(db::Engine::PostgreSQL, folder.path());
    Encryptie scrambler;
    scrambler.ZetSleutel(SysteemSleutel);
    {
        RecordSource record;
        record.DatabaseName(server.file());
        record.Statement(gb::sql::ById);
        record.Refresh();
        UserForm form;
        form.voornaam = "Boss";
        form.achternaam = "-";
        form.radionaam = "Boss";
        form.level = "BOSS";
        form.paswoord = "baas";
        form.hours.fill(true);
        record.AddNew();
        WriteUser(form, record, scrambler);
        record.Update();
    }
    IniComponent ini;
    gb::SaveRights(ini, scrambler, folder.path(), GridOf(0));

    gb_login* login = gb_login_open(folder.path().c_str());
    ASSERT_NE(login, nullptr);
    // The lower-case "boss" is let in, so the name is matched without regard to case when only one
    // user fits it.
    Answer answer = Check(login, "boss", "baas");
    ASSERT_EQ(answer.reason, GB_LOGIN_ALLOWED) << answer.message;
    EXPECT_EQ(answer.rights[4], GridOf(0)[4][3]);
    EXPECT_EQ(Check(login, "Boss", "fout").reason, GB_LOGIN_WRONG_PASSWORD);
    int reason = -1;
    std::string message;
    // The list from the server holds the only user, and its reason is GB_LOGIN_ALLOWED.
    EXPECT_EQ(Who(login, &reason, &message), std::vector<std::string> {"Boss"}) << message;
    EXPECT_EQ(reason, GB_LOGIN_ALLOWED) << message;

    // The password is changed on the server directly, sealed with the same scrambler. The handle's
    // next checks must see it without reopening.
    server.Exec("UPDATE users SET paswoord = '" + scrambler.Versleutel("nieuw") + "'");
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_WRONG_PASSWORD);
    answer = Check(login, "Boss", "nieuw");
    EXPECT_EQ(answer.reason, GB_LOGIN_ALLOWED) << answer.message;
    gb_login_close(login);
    // Even after checks and a listing, the folder holds no users.mdb.
    EXPECT_FALSE(std::filesystem::exists(folder.file("users.mdb")));
}

// Four threads share one handle and each makes 25 checks with hidden detail and no message buffer.
// All 100 must be allowed, so concurrent checks on one handle must not disturb one another.
TEST(LoginHandle, ServesSeveralThreadsAtOnce)
{
    DatabaseFolder folder;
    gb_login* login = gb_login_open(folder.path().c_str());
    std::vector<std::thread> threads;
    // Atomic because the four threads increment it concurrently.
    std::atomic<int> allowed = 0;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                gb_login_result result;
                // A null buffer with size 0 is accepted when the message is not wanted.
                if (gb_login_check(login, "Dj", "een", &Saturday, GB_LOGIN_DETAIL_HIDDEN, &result, nullptr, 0)
                    == GB_LOGIN_ALLOWED) {
                    ++allowed;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    gb_login_close(login);
    EXPECT_EQ(allowed, 100);
}

// Guessing: a name is locked after a row of refusals, whatever the password then, and only that name.
TEST(Refusals, LockANameForAWhile)
{
    DatabaseFolder folder;
    gb_login* login = gb_login_open(folder.path().c_str());
    // The function takes no handle, so the limit applies to every handle. With (3, 1), three
    // refusals in a row lock a name, and the expected message and the sleep of 1.1 seconds below
    // show a lock of 1 second.
    gb_login_limit_refusals(3, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Check(login, "Boss", "fout").reason, GB_LOGIN_WRONG_PASSWORD);
    }
    // The right password with spaces and a different case is still refused, so the lock follows
    // the name as it is matched, not as it was typed.
    const Answer locked = Check(login, "  boss ", "baas");
    EXPECT_EQ(locked.reason, GB_LOGIN_TOO_MANY_ATTEMPTS);
    EXPECT_EQ(locked.message, "Te veel geweigerde pogingen na elkaar; probeer het over 1 seconden opnieuw");
    // Only Boss is locked; another name still logs in.
    EXPECT_EQ(Check(login, "Dj", "een").reason, GB_LOGIN_ALLOWED);

    // A name that nobody has is locked the same way, so the lock tells nothing.
    for (int i = 0; i < 3; ++i) {
        // An unknown name counts refusals the same way and is locked after three, so the lock
        // cannot tell whether a name exists.
        EXPECT_EQ(Check(login, "Niemand", "x", GB_LOGIN_DETAIL_HIDDEN).reason, GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD);
    }
    EXPECT_EQ(Check(login, "Niemand", "x").reason, GB_LOGIN_TOO_MANY_ATTEMPTS);

    // A little over the 1-second lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_ALLOWED);

    // The right password ends the row.
    for (int round = 0; round < 3; ++round) {
        // Two refusals and then a success, three times over. If a success did not end the row, the
        // first refusal of the second round would make three, and the check after it would be
        // locked.
        EXPECT_EQ(Check(login, "Boss", "fout").reason, GB_LOGIN_WRONG_PASSWORD);
        EXPECT_EQ(Check(login, "Boss", "fout").reason, GB_LOGIN_WRONG_PASSWORD);
        EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_ALLOWED);
    }

    // With (0, 0), ten refusals in a row lock nothing.
    gb_login_limit_refusals(0, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Check(login, "Boss", "fout").reason, GB_LOGIN_WRONG_PASSWORD);
    }
    EXPECT_EQ(Check(login, "Boss", "baas").reason, GB_LOGIN_ALLOWED);
    // Sets a limit of 5 refusals and 30 seconds before the handle closes, so later tests in this
    // process do not run with this test's limits.
    gb_login_limit_refusals(5, 30);
    gb_login_close(login);
}

// The message fits any buffer: cut on a whole UTF-8 character, ended by a zero byte, its whole length told.
TEST(Message, IsCutOnAWholeCharacter)
{
    // The folder is never created, and its name ends in multi-byte UTF-8 characters. The check
    // therefore fails with a message that contains those characters.
    TempFolder parent;
    const std::string folder = parent.file("map-\xc3\xa9\xe2\x82\xac");
    gb_login* login = gb_login_open(folder.c_str());
    gb_login_result result;
    char full[GB_LOGIN_MESSAGE_SIZE];
    gb_login_check(login, "Boss", "baas", &Saturday, GB_LOGIN_DETAIL_HIDDEN, &result, full, sizeof full);
    const std::string whole = full;
    ASSERT_NE(whole.find(folder), std::string::npos) << whole;
    // Every buffer size from 1 up to one past the whole message.
    for (std::size_t size = 1; size <= whole.size() + 1; ++size) {
        // One guard byte of '#' just past the size the call is told, to catch any write beyond the
        // buffer.
        std::vector<char> buffer(size + 1, '#');
        gb_login_check(login, "Boss", "baas", &Saturday, GB_LOGIN_DETAIL_HIDDEN, &result, buffer.data(), size);
        const std::string cut = buffer.data();
        EXPECT_EQ(buffer[size], '#') << "written past the buffer of " << size;
        // Strictly shorter than size, which leaves room for the ending zero byte.
        EXPECT_LT(cut.size(), size);
        EXPECT_TRUE(whole.starts_with(cut));
        // At most 3 bytes fewer than fit. For example, with size 10 and a 20-byte message, 9 bytes
        // fit, so the cut must keep at least 6 bytes, dropping at most one partial character.
        EXPECT_GE(cut.size() + 3, std::min(size - 1, whole.size())) << "cut more than one character";
        // The byte right after the cut must not be a UTF-8 continuation byte (bits 10xxxxxx), so
        // the cut falls where a character starts.
        EXPECT_TRUE(cut.size() == whole.size() || (static_cast<unsigned char>(whole[cut.size()]) & 0xC0) != 0x80)
            << "cut inside a character at " << size;
        // The whole message's length is reported whatever the size of the buffer.
        EXPECT_EQ(result.message_length, whole.size());
    }
    // With no buffer at all, the reason is still returned.
    EXPECT_EQ(gb_login_check(login, "Boss", "baas", &Saturday, GB_LOGIN_DETAIL_HIDDEN, &result, nullptr, 0),
              GB_LOGIN_DATABASE_UNREADABLE);
    gb_login_close(login);
}

TEST(Interface, RefusesBadCallsWithoutCrashing)
{
    DatabaseFolder folder;
    gb_login* login = gb_login_open(folder.path().c_str());
    gb_login_result result;
    char message[GB_LOGIN_MESSAGE_SIZE];
    // Each call below has an argument the interface refuses: a null folder, handle, name, password
    // or result, an unknown detail value, or a null callback.
    EXPECT_EQ(gb_login_open(nullptr), nullptr);
    EXPECT_EQ(gb_login_check(nullptr, "Boss", "baas", nullptr, 0, &result, message, sizeof message),
              GB_LOGIN_INVALID_ARGUMENT);
    // Even when refused, the result is written with allowed set to 0.
    EXPECT_EQ(result.allowed, 0);
    EXPECT_EQ(gb_login_check(login, nullptr, "baas", nullptr, 0, &result, message, sizeof message),
              GB_LOGIN_INVALID_ARGUMENT);
    EXPECT_EQ(gb_login_check(login, "Boss", nullptr, nullptr, 0, &result, message, sizeof message),
              GB_LOGIN_INVALID_ARGUMENT);
    EXPECT_EQ(gb_login_check(login, "Boss", "baas", nullptr, 7, &result, message, sizeof message),
              GB_LOGIN_INVALID_ARGUMENT);
    EXPECT_EQ(gb_login_check(login, "Boss", "baas", nullptr, 0, nullptr, message, sizeof message),
              GB_LOGIN_INVALID_ARGUMENT);
    EXPECT_EQ(gb_login_who(login, nullptr, nullptr, nullptr, message, sizeof message), GB_LOGIN_INVALID_ARGUMENT);
    // Closing a null handle must simply return.
    gb_login_close(nullptr);

    gb_login_moment moment {};
    // 2026 is not a leap year, so 29 February is refused, as is a null text.
    EXPECT_EQ(gb_login_parse_moment("2026-02-29 10:00", &moment), 0);
    EXPECT_EQ(gb_login_parse_moment(nullptr, &moment), 0);
    // 2028 is a leap year. The last minute of its 29 February parses and fills every field.
    ASSERT_EQ(gb_login_parse_moment("2028-02-29 23:59", &moment), 1);
    EXPECT_EQ(moment.year, 2028);
    EXPECT_EQ(moment.month, 2);
    EXPECT_EQ(moment.day, 29);
    EXPECT_EQ(moment.hour, 23);
    EXPECT_EQ(moment.minute, 59);
    // Right names run from index 0 to 9, and index 10 gives null.
    EXPECT_STREQ(gb_login_right_name(0), "Live");
    EXPECT_STREQ(gb_login_right_name(9), "pasw");
    EXPECT_EQ(gb_login_right_name(10), nullptr);
    EXPECT_STREQ(gb_login_level_name(GB_LEVEL_DJ2), "DJ-2");
    EXPECT_EQ(gb_login_level_name(GB_LEVEL_UNKNOWN), nullptr);
    // The version is three dot-separated numbers.
    EXPECT_TRUE(std::regex_match(gb_login_version(), std::regex(R"(\d+\.\d+\.\d+)"))) << gb_login_version();

    // A moment that does not exist is outside every hour.
    const gb_login_moment midnight {2026, 12, 12, 24, 0};
    // Hour 24 does not exist. A valid handle then refuses the login as outside the hours, with its
    // own message, and not as a bad argument.
    EXPECT_EQ(gb_login_check(login, "Boss", "baas", &midnight, 0, &result, message, sizeof message),
              GB_LOGIN_OUTSIDE_HOURS);
    EXPECT_STREQ(message, "Geen toegang op een tijdstip dat niet bestaat");
    gb_login_close(login);
}

TEST(Interface, FillsTheLevelAndStopsTheListWhenAsked)
{
    // The levels are written as "boss" and "none" in lower case. The check maps them to
    // GB_LEVEL_BOSS and GB_LEVEL_NONE while level_text keeps the stored spelling.
    DatabaseFolder folder({{"Boss", "baas", "boss"}, {"Dj", "een", "DJ-1"}, {"Nul", "nul", "none"}});
    gb_login* login = gb_login_open(folder.path().c_str());
    gb_login_result result;
    ASSERT_EQ(gb_login_check(login, "Boss", "baas", &Saturday, 0, &result, nullptr, 0), GB_LOGIN_ALLOWED);
    EXPECT_EQ(result.level, GB_LEVEL_BOSS);
    EXPECT_STREQ(result.level_text, "boss");
    // Boss is the first row added, so its id is 1.
    EXPECT_EQ(result.id, 1);
    // The right password with level none is refused, yet the result still carries the level.
    EXPECT_EQ(gb_login_check(login, "Nul", "nul", &Saturday, 0, &result, nullptr, 0), GB_LOGIN_LEVEL_NONE);
    EXPECT_EQ(result.level, GB_LEVEL_NONE);
    // With a wrong password, nothing of the user comes back: the level is unknown, the text is
    // empty and the id is 0.
    EXPECT_EQ(gb_login_check(login, "Nul", "fout", &Saturday, 0, &result, nullptr, 0),
              GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD);
    EXPECT_EQ(result.level, GB_LEVEL_UNKNOWN);
    EXPECT_STREQ(result.level_text, "");
    EXPECT_EQ(result.id, 0);

    // check_account takes no password and judges only the named account. An unknown name gives
    // GB_LOGIN_UNKNOWN_USER.
    EXPECT_EQ(gb_login_check_account(login, "Nul", &Saturday, &result, nullptr, 0), GB_LOGIN_LEVEL_NONE);
    EXPECT_EQ(gb_login_check_account(login, "Dj", &Saturday, &result, nullptr, 0), GB_LOGIN_ALLOWED);
    EXPECT_EQ(gb_login_check_account(login, "Niemand", &Saturday, &result, nullptr, 0), GB_LOGIN_UNKNOWN_USER);

    // Counts the calls and keeps the last level seen. The start value -2 shows whether the
    // callback ever wrote a level.
    struct Seen
    {
        int calls;
        int level;
    } seen {0, -2};
    EXPECT_EQ(gb_login_who(
                  login, &Saturday,
                  [](void* context, const gb_login_user* user) {
                      auto* s = static_cast<Seen*>(context);
                      ++s->calls;
                      s->level = user->level;
                      // Returning 1 stops the list after the first user. The call still returns
                      // GB_LOGIN_ALLOWED, and in name order that first user is Boss, before Dj and
                      // Nul.
                      return 1;
                  },
                  &seen, nullptr, 0),
              GB_LOGIN_ALLOWED);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.level, GB_LEVEL_BOSS);
    gb_login_close(login);
}

} // namespace
} // namespace gb
