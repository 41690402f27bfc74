#include "schema.h"

#include "components/path_rule.h"
#include "database_error.h"
#include "settings/settings.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

namespace gb {
namespace {

// Version 1 of the layout, described in docs/database.md.
constexpr const char* CreateSchemaSql = R"(
BEGIN;
CREATE TABLE "Users" (
    "id"            INTEGER PRIMARY KEY AUTOINCREMENT,
    "voornaam"      TEXT COLLATE NOCASE,
    "achternaam"    TEXT COLLATE NOCASE,
    "radionaam"     TEXT COLLATE NOCASE,
    "adres"         TEXT,
    "postcode"      TEXT,
    "gemeente"      TEXT,
    "tel"           TEXT,
    "gsm"           TEXT,
    "email"         TEXT,
    "funktie"       TEXT COLLATE NOCASE,
    "opmerking"     TEXT,
    "paswoord"      TEXT,
    "level"         TEXT COLLATE NOCASE,
    "ma"            TEXT,
    "di"            TEXT,
    "wo"            TEXT,
    "do"            TEXT,
    "vr"            TEXT,
    "za"            TEXT,
    "zo"            TEXT,
    "aantal_logins" INTEGER,
    "laatste_login" TEXT
);
CREATE INDEX "Users_radionaam" ON "Users" ("radionaam" COLLATE NOCASE);
CREATE INDEX "Users_voornaam" ON "Users" ("voornaam" COLLATE NOCASE);
CREATE INDEX "Users_achternaam" ON "Users" ("achternaam" COLLATE NOCASE);
CREATE INDEX "Users_funktie" ON "Users" ("funktie" COLLATE NOCASE);
CREATE INDEX "Users_level" ON "Users" ("level" COLLATE NOCASE);
PRAGMA user_version = 1;
COMMIT;
)";

// Gives `from` the name `to` unless a file of that name exists. Folders on file systems without hard links
// fall back to a rename after a last check.
bool PlaceWithoutOverwriting(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    std::error_code error;
    if (errno == EEXIST || std::filesystem::exists(to, error)) {
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

std::string UsersDatabaseFile(const std::string& databasePath)
{
    if (databasePath.empty()) {
        throw DatabaseError(DatabaseError::Kind::NoFolder, *DatabaseFolderProblem(databasePath));
    }
    return FileIn(databasePath, "users.mdb");
}

void CreateUsersDatabase(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        throw DatabaseError(DatabaseError::Kind::Other, "Er bestaat al een bestand \"" + path + "\".");
    }
    // Build the database beside its final name, then link it into place: it appears whole or not at all, and
    // a file that appeared in the meantime is never overwritten.
    const std::string temp = path + ".nieuw";
    std::filesystem::remove(temp, error);
    // The file holds passwords: it is made empty with its final permissions (SecretFileMode) before SQLite fills
    // it, and SQLite gives its journal the same.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int rc = SQLITE_OK;
    std::string detail;
    if (fd < 0) {
        rc = SQLITE_CANTOPEN;
        detail = "het bestand kan niet gemaakt worden";
    } else {
        if (ApplySecretFileMode(fd, folder.empty() ? "." : folder) != 0) {
            rc = SQLITE_CANTOPEN;
            detail = "de rechten van het bestand kunnen niet gezet worden";
        }
        ::close(fd);
    }
    sqlite3* db = nullptr;
    if (rc == SQLITE_OK) {
        rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, CreateSchemaSql, nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK && detail.empty()) {
        detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        detail = "het bestand kan niet gesloten worden";
    }
    if (rc == SQLITE_OK && !PlaceWithoutOverwriting(temp, path)) {
        rc = SQLITE_CANTOPEN;
        detail
            = std::filesystem::exists(path, error) ? "er staat al een bestand" : "het bestand kan niet gemaakt worden";
    }
    std::filesystem::remove(temp, error);
    if (rc != SQLITE_OK) {
        throw DatabaseError(DatabaseError::Kind::ReadOnly,
                            "De nieuwe database \"" + path + "\" kan niet gemaakt worden: " + detail + ".");
    }
}

std::string InitUsersDatabase(const std::string& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (std::filesystem::exists(folder, error)) {
            throw DatabaseError(DatabaseError::Kind::FolderMissing, "\"" + folder + "\" is geen map.");
        }
        if (!std::filesystem::create_directories(folder, error)) {
            throw DatabaseError(DatabaseError::Kind::FolderMissing,
                                "De map \"" + folder + "\" kan niet gemaakt worden: " + error.message() + ".");
        }
    }
    const std::string file = UsersDatabaseFile(folder);
    CreateUsersDatabase(file);
    return file;
}

} // namespace gb
