// The writer and checker behind scripts/crash-test.sh and scripts/concurrency-test.sh: it does the program's own
// kinds of write on an installation, over and over, and checks what a killed or busy writer left behind.
//
//   gb_harness setup PROGRAM-FOLDER DATABASE-FOLDER         a users database with three users, a settings file
//   gb_harness write KIND PROGRAM-FOLDER DATABASE-FOLDER     writes until killed; KIND: settings rights export
//                                                           save delete import
//   gb_harness check KIND PROGRAM-FOLDER DATABASE-FOLDER     "whole", "broken: ..." ; then "login: answers" or
//                                                           "login: ..." ; then "journal: 0" or "journal: 1"
//                                                           (the kill left one); then "temporary files: N"
//   gb_harness hold DATABASE-FOLDER SECONDS                  holds the database locked, as another program would
//   gb_harness bump DATABASE-FOLDER SECONDS                  counts logins in a tight loop; prints the number done
//   gb_harness users DATABASE-FOLDER SECONDS                 adds, saves and deletes users; prints its figures
//   gb_harness verify DATABASE-FOLDER BUMPS EXPECTED-IDS     checks that no login and no user was lost
#include "components/atomic_file.h"
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "db/database.h"
#include "editor/schedule.h"
#include "editor/user_form.h"
#include "levels/rights.h"
#include "login/gebruikersbeheer_login.hpp"
#include "settings/settings.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "users/change_log.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace gb;
using Clock = std::chrono::steady_clock;
namespace login = gebruikersbeheer::login;

struct Installation
{
    std::string program;
    std::string data;
};

RightsGrid Generation(int generation)
{
    RightsGrid grid {};
    for (auto& right : grid) {
        right.fill(generation % 3);
    }
    return grid;
}

std::string Generated(int generation)
{
    return "gen-" + std::to_string(generation);
}

UserForm Form(const std::string& text)
{
    UserForm form;
    form.voornaam = form.achternaam = form.radionaam = form.adres = form.postcode = form.gemeente = form.tel = form.gsm
        = form.email = form.funktie = form.opmerking = form.paswoord = text;
    form.level = "DJ-1";
    return form;
}

RecordSource& Open(RecordSource& source, const std::string& data)
{
    source.DatabaseName(UsersDatabaseFile(data));
    source.Statement(sql::ById);
    source.Refresh();
    return source;
}

// The users an import writes, each with its own radio name: enough of them that a kill often finds the import
// inside its commit.
constexpr int ImportedUsers = 300;

std::string ImportedName(int index)
{
    return "imp-" + std::to_string(index);
}

// An export file of the imported users, every text of one generation.
std::string ImportFile(int generation)
{
    std::string file;
    for (int index = 1; index <= ImportedUsers; ++index) {
        ExportFields fields;
        fields.fill(Generated(generation));
        fields[2] = ImportedName(index);
        fields[12] = "DJ-1";
        for (int day = 0; day < Days; ++day) {
            fields[13 + day] = std::string(HoursPerDay, '1');
        }
        SchrijfExport(fields, file);
    }
    return file;
}

void Import(const Installation& at, int generation)
{
    const std::string file = at.program + "/import.exp";
    WriteFileAtomically(file, ImportFile(generation), FileAccess::OwnerOnly);
    const std::string database = UsersDatabaseFile(at.data);
    ApplyImport(PlanImport(file, database, SysteemEncryptie(), false), database, SysteemEncryptie(),
                CurrentAuthor("gb_harness"));
}

void Setup(const Installation& at)
{
    std::filesystem::create_directories(at.program);
    std::filesystem::create_directories(at.data);
    CreateUsersDatabase(UsersDatabaseFile(at.data));
    RecordSource users;
    Open(users, at.data);
    for (int i = 0; i < 3; ++i) {
        users.AddNew();
        WriteUser(Form(Generated(0)), users, SysteemEncryptie());
        users.Update();
    }
    IniComponent ini;
    BewaarDatabasePath(ini, at.program, "/srv/radio/" + Generated(0));
    SaveRights(ini, SysteemEncryptie(), at.data, Generation(0));
    Import(at, 0);
    RecordSource exported;
    ExportUsers(Open(exported, at.data), SysteemEncryptie(), at.program);
}

// One write of the kind, as the program's windows do it.
void WriteOnce(const std::string& kind, const Installation& at, int generation)
{
    IniComponent ini;
    if (kind == "settings") {
        BewaarDatabasePath(ini, at.program, "/srv/radio/" + Generated(generation));
    } else if (kind == "rights") {
        SaveRights(ini, SysteemEncryptie(), at.data, Generation(generation));
    } else if (kind == "export") {
        RecordSource users;
        ExportUsers(Open(users, at.data), SysteemEncryptie(), at.program);
    } else if (kind == "save") {
        RecordSource users;
        Open(users, at.data).FindFirst("id=1");
        users.Edit();
        WriteUser(Form(Generated(generation)), users, SysteemEncryptie());
        users.Update();
    } else if (kind == "import") {
        Import(at, generation);
    } else if (kind == "delete") {
        RecordSource users;
        Open(users, at.data).AddNew();
        WriteUser(Form(Generated(generation)), users, SysteemEncryptie());
        users.Update();
        users.Delete();
    } else {
        throw std::invalid_argument("unknown kind " + kind);
    }
}

// The temporary files of ours in the folders the writes use.
int TemporaryFiles(const Installation& at)
{
    static const std::regex name(R"(\.(users\.ini|users\.exp|userlevels\.ini|userlevels\.sec)\.[A-Za-z0-9]{6})");
    int count = 0;
    for (const auto& folder : {at.program, at.program + "/export", at.data}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            count += std::regex_match(entry.path().filename().string(), name) ? 1 : 0;
        }
    }
    return count;
}

std::string Query(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                result += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result += "\n";
        }
    }
    sqlite3_finalize(statement);
    return result;
}

// The plain rights file that a save of the generation writes when there is none yet.
std::string WrittenRights(int generation)
{
    std::string content;
    const RightsGrid grid = Generation(generation);
    for (int level = 0; level < LevelCount; ++level) {
        for (int right = 0; right < RightCount; ++right) {
            content = ini::Write(content, Levels[level].section, Rights[right].writeKey,
                                 std::to_string(grid[right][level]));
        }
    }
    return content;
}

// A user whose eleven texts are not all of one save.
const std::string HalfSaved = "NOT (voornaam = achternaam AND voornaam = radionaam AND voornaam = adres AND voornaam = "
                              "postcode AND voornaam = gemeente AND voornaam = tel AND voornaam = gsm AND voornaam = "
                              "email AND voornaam = funktie AND voornaam = opmerking)";

// "" when the files of the kind are each an old or a new whole version, else what is wrong.
std::string Problem(const std::string& kind, const Installation& at)
{
    if (kind == "settings") {
        const std::string content = ReadWholeFile(SettingsFile(at.program));
        static const std::regex whole("\\[Files\\]\r\nDatabasepath=/srv/radio/gen-[0-9]+\r\n");
        return std::regex_match(content, whole) ? "" : "users.ini is not whole: " + content;
    }
    if (kind == "rights") {
        const std::string check
            = (std::filesystem::temp_directory_path() / ("gb-harness-" + std::to_string(::getpid()) + ".ini")).string();
        SysteemEncryptie().OntsleutelBestand(ScrambledRightsFile(at.data), check);
        const std::string content = ReadWholeFile(check);
        std::filesystem::remove(check);
        for (int generation = 0; generation < 3; ++generation) {
            if (content == WrittenRights(generation)) {
                return "";
            }
        }
        return "userlevels.sec holds no whole set of rights";
    }
    if (kind == "export") {
        // The users never change here: the old and the new export are the same lines, and one is always there.
        const std::string file = ExportFile(at.program);
        if (!std::filesystem::exists(file)) {
            return "users.exp is gone";
        }
        const std::string content = ReadWholeFile(file);
        const auto lines = std::count(content.begin(), content.end(), '\n');
        return lines == 3 + ImportedUsers && content.ends_with("\r\n") ? "" : "users.exp is not whole";
    }
    sqlite3* db = nullptr;
    // Opened for writing, as the program's next opening would: a killed writer's journal is rolled back first.
    sqlite3_open_v2(UsersDatabaseFile(at.data).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    std::string problem;
    if (const std::string integrity = Query(db, "PRAGMA integrity_check"); integrity != "ok\n") {
        problem = "integrity_check: " + integrity;
    } else if (const std::string half
               = Query(db, "SELECT id FROM Users WHERE " + HalfSaved + " AND radionaam NOT LIKE 'imp-%'");
               !half.empty()) {
        problem = "half saved users: " + half;
    } else if (kind == "import") {
        // One import is one transaction: every imported user of one generation, none missing.
        const std::string generations
            = Query(db,
                    "SELECT count(*), count(DISTINCT voornaam || opmerking || level) FROM Users WHERE "
                    "radionaam LIKE 'imp-%'");
        if (generations != std::to_string(ImportedUsers) + "|1\n") {
            problem = "imported users of more than one import: " + generations;
        }
    }
    sqlite3_close(db);
    return problem;
}

// "" when the login check answers from the database folder as it is (before any program opens it for writing),
// else why it does not.
std::string LoginProblem(const Installation& at)
{
    login::LoginCheck check(at.data);
    const login::LoginResult result
        = check.Check(ImportedName(1), "verkeerd", login::Moment {2026, 12, 14, 12, 0}, login::Detail::Shown);
    if (result.reason == login::Reason::DatabaseUnreadable || result.reason == login::Reason::RightsUnreadable) {
        return result.message;
    }
    return "";
}

// The users database of a folder, users.mdb or the server that users.pg names, through the program's door.
std::unique_ptr<db::Connection> Connect(const std::string& data, int busyTimeoutMs)
{
    auto connection = db::Open(db::Locate(UsersDatabaseFile(data)), db::OpenOptions {});
    connection->BusyTimeout(busyTimeoutMs);
    return connection;
}

// Holds an exclusive lock on the database (the table on a server), as a program that writes a long transaction
// would.
void Hold(const std::string& data, int seconds)
{
    const auto db = Connect(data, 60000);
    if (db->engine() == db::Engine::SQLite) {
        db->Execute("BEGIN EXCLUSIVE");
    } else {
        db->Begin();
        db->Execute("LOCK TABLE users IN EXCLUSIVE MODE");
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    db->Commit();
}

// Counts logins of the three first users in a tight loop, as the studio software does at each login.
void Bump(const std::string& data, int seconds)
{
    const auto db = Connect(data, 8000);
    const std::string now = db->engine() == db::Engine::SQLite ? "datetime('now', 'localtime')"
                                                               : "to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')";
    long done = 0;
    long refused = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; Clock::now() < end; ++i) {
        const std::string sql = "UPDATE Users SET aantal_logins = coalesce(aantal_logins, 0) + 1, laatste_login = "
            + now + " WHERE id = " + std::to_string(1 + i % 3);
        try {
            db->Execute(sql);
            ++done;
        } catch (const db::Error&) {
            ++refused;
        }
    }
    std::cout << done << " " << refused << "\n";
}

// Adds, saves and deletes users through one record source, as the windows do, refreshing it after each change;
// keeps what the database must hold, and the longest time that one operation of the record source took.
void Users(const std::string& data, int seconds)
{
    int changes = 0;
    int busy = 0;
    long longestMs = 0;
    std::string busyMessage;
    RecordSource users;
    users.DatabaseName(UsersDatabaseFile(data));
    users.Statement(sql::ById);
    // The users that the set-up made (the first three are only ever changed, the others may be deleted).
    std::set<std::int64_t> present;
    users.Refresh();
    for (std::size_t row = 0; row < static_cast<std::size_t>(users.RecordCount()); ++row) {
        present.insert(users.IdAt(row));
    }
    const auto timed = [&](const auto& operation) {
        const auto start = Clock::now();
        try {
            operation();
        } catch (const DatabaseError&) {
            longestMs = std::max<long>(
                longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            throw;
        }
        longestMs = std::max<long>(longestMs,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; Clock::now() < end; ++i) {
        try {
            timed([&] { users.Refresh(); });
            if (i % 3 == 0) {
                users.AddNew();
                WriteUser(Form(Generated(i)), users, SysteemEncryptie());
                timed([&] { users.Update(); });
                present.insert(std::stoll(*users.Fields("id")));
            } else if (i % 3 == 1) {
                timed([&] { users.FindFirst("id=2"); });
                users.Edit();
                WriteUser(Form(Generated(i)), users, SysteemEncryptie());
                timed([&] { users.Update(); });
            } else if (*present.rbegin() > 3) {
                const std::int64_t id = *present.rbegin();
                timed([&] { users.FindFirst("id=" + std::to_string(id)); });
                timed([&] { users.Delete(); });
                present.erase(id);
            }
            ++changes;
        } catch (const DatabaseError& error) {
            if (error.kind() != DatabaseError::Kind::Busy) {
                throw;
            }
            ++busy;
            busyMessage = error.what();
        }
    }
    std::cout << changes << " " << busy << " " << longestMs << "\n";
    for (const auto id : present) {
        std::cout << id << " ";
    }
    std::cout << "\n" << busyMessage << "\n";
}

// Checks that the database holds every login counted and exactly the expected users.
int Verify(const std::string& data, long bumps, const std::string& expectedIds)
{
    const auto db = Connect(data, 8000);
    const auto logins = db->Prepare("SELECT coalesce(sum(aantal_logins), 0) FROM Users");
    logins->Step();
    const long stored = static_cast<long>(logins->Int64(0));
    std::string ids;
    const auto rows = db->Prepare("SELECT id FROM Users ORDER BY id");
    while (rows->Step()) {
        ids += std::string(*rows->Text(0)) + " ";
    }
    std::string integrity = "ok\n";
    if (db->engine() == db::Engine::SQLite) {
        const auto check = db->Prepare("PRAGMA integrity_check");
        integrity.clear();
        while (check->Step()) {
            integrity += std::string(check->Text(0).value_or("NULL")) + "\n";
        }
    }
    std::cout << "logins counted " << bumps << ", stored " << stored << "; users expected " << expectedIds
              << ", stored " << ids << "; integrity " << integrity;
    return stored == bumps && ids == expectedIds && integrity == "ok\n" ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "setup") {
            Setup({args[1], args[2]});
        } else if (args.size() == 4 && args[0] == "write") {
            for (int generation = 1;; ++generation) {
                WriteOnce(args[1], {args[2], args[3]}, generation);
            }
        } else if (args.size() == 4 && args[0] == "write-once") {
            WriteOnce(args[1], {args[2], args[3]}, 1);
        } else if (args.size() == 4 && args[0] == "check") {
            const Installation at {args[2], args[3]};
            // The login check first: the check of the files opens the database for writing, which would roll a
            // killed writer's journal back for it.
            std::error_code error;
            const bool journal
                = std::filesystem::file_size(UsersDatabaseFile(at.data) + "-journal", error) > 0 && !error;
            const std::string login = LoginProblem(at);
            const std::string problem = Problem(args[1], at);
            std::cout << (problem.empty() ? "whole" : "broken: " + problem) << "\n"
                      << "login: " << (login.empty() ? "answers" : login) << "\n"
                      << "journal: " << (journal ? 1 : 0) << "\n"
                      << "temporary files: " << TemporaryFiles(at) << "\n";
        } else if (args.size() == 3 && args[0] == "hold") {
            Hold(args[1], std::stoi(args[2]));
        } else if (args.size() == 3 && args[0] == "bump") {
            Bump(args[1], std::stoi(args[2]));
        } else if (args.size() == 3 && args[0] == "users") {
            Users(args[1], std::stoi(args[2]));
        } else if (args.size() == 4 && args[0] == "verify") {
            return Verify(args[1], std::stol(args[2]), args[3]);
        } else {
            std::cerr << "usage: see the top of tools/harness.cpp\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cout << "broken: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
