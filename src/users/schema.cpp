#include "schema.h"

#include "components/atomic_file.h"
#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/path_rule.h"
#include "database_error.h"
#include "db/database.h"
#include "settings/settings.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace gb {
namespace {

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

bool UsersDatabaseThere(const std::string& usersFile)
{
    const std::string folder = std::filesystem::path(usersFile).parent_path().string();
    return BestandBestaat(usersFile) || BestandBestaat(FileIn(folder, db::ServerFileName));
}

namespace {

// Makes the database folder `folder` where it is missing, as a new database's folder.
void MakeFolder(const std::string& folder)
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
}

} // namespace

void CreateServerDatabase(const std::string& folder, const std::string& conninfo)
{
    const std::string serverFile = FileIn(folder, db::ServerFileName);
    std::string why;
    if (!db::ValidConninfo(conninfo, why)) {
        throw DatabaseError(DatabaseError::Kind::Other, "\"" + conninfo + "\" is geen verbindingstekst: " + why + ".");
    }
    if (db::HoldsPassword(conninfo)) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "De verbindingstekst bevat een wachtwoord. Een wachtwoord hoort niet in de gedeelde map: "
                            "zet het in ~/.pgpass of in pg_service.conf (service=NAAM).");
    }
    if (BestandBestaat(serverFile) || BestandBestaat(UsersDatabaseFile(folder))) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "De map \"" + folder + "\" heeft al een gebruikersdatabase; er is niets gewijzigd.");
    }
    MakeFolder(folder);
    // The table is made in a transaction that commits only once users.pg is in place: a folder that cannot take
    // the file leaves the server as it was, so that init can simply be run again.
    std::unique_ptr<db::Connection> db;
    const auto failed = [](const db::Error& failure) {
        return DatabaseError(DatabaseError::Kind::Other,
                             std::string("De database op de server kan niet gemaakt worden: ") + failure.what() + ".");
    };
    try {
        db = db::OpenPostgres(conninfo, db::OpenOptions {});
        db->Begin();
        if (!db->Columns("users").empty()) {
            db->Rollback();
            throw DatabaseError(DatabaseError::Kind::Other,
                                "De database op de server heeft al een tabel users (" + conninfo
                                    + "); er is niets gewijzigd.");
        }
        db->Execute(db::sql::CreatePostgresSchema);
        db->Execute(db::sql::CreateReportIndexes(db::Engine::PostgreSQL));
    } catch (const db::Error& failure) {
        throw failed(failure);
    }
    try {
        WriteFileAtomically(serverFile,
                            "# De gebruikersdatabase staat op deze server (zonder wachtwoord).\n" + conninfo + "\n");
    } catch (const FileError& error) {
        db->Rollback();
        throw DatabaseError(DatabaseError::Kind::ReadOnly, error.what());
    }
    try {
        db->Commit();
    } catch (const db::Error& failure) {
        std::error_code ignored;
        std::filesystem::remove(serverFile, ignored);
        throw failed(failure);
    }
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
    std::string detail;
    bool made = false;
    if (fd < 0) {
        detail = "het bestand kan niet gemaakt worden";
    } else {
        if (ApplySecretFileMode(fd, folder.empty() ? "." : folder) != 0) {
            detail = "de rechten van het bestand kunnen niet gezet worden";
        }
        ::close(fd);
    }
    if (detail.empty()) {
        try {
            db::OpenOptions options;
            options.mode = db::OpenMode::ReadWrite;
            options.extendedCodes = false;
            auto db = db::OpenSQLite(temp, options);
            db->Execute(db::sql::CreateSchema);
            db->Execute(db::sql::CreateReportIndexes(db::Engine::SQLite));
            made = true;
        } catch (const db::Error& failure) {
            detail = failure.what();
        }
    }
    if (made && !PlaceWithoutOverwriting(temp, path)) {
        made = false;
        detail
            = std::filesystem::exists(path, error) ? "er staat al een bestand" : "het bestand kan niet gemaakt worden";
    }
    std::filesystem::remove(temp, error);
    if (!made) {
        throw DatabaseError(DatabaseError::Kind::ReadOnly,
                            "De nieuwe database \"" + path + "\" kan niet gemaakt worden: " + detail + ".");
    }
}

std::string InitUsersDatabase(const std::string& folder)
{
    MakeFolder(folder);
    if (const std::string server = FileIn(folder, db::ServerFileName); BestandBestaat(server)) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "Er bestaat al een bestand \"" + server
                                + "\": de map heeft al een database op een server.");
    }
    const std::string file = UsersDatabaseFile(folder);
    CreateUsersDatabase(file);
    return file;
}

void AddReportIndexes(const std::string& usersFile) noexcept
{
    try {
        const db::Target target = db::Locate(usersFile);
        std::error_code error;
        if (target.engine == db::Engine::SQLite
            && (std::filesystem::is_symlink(usersFile, error) || !std::filesystem::is_regular_file(usersFile, error))) {
            return;
        }
        db::OpenOptions options;
        options.mode = db::OpenMode::ReadWrite;
        const auto db = db::Open(target, options);
        const auto count = db->Prepare(db::sql::CountReportIndexes(target.engine));
        if (count->Step() && count->Int64(0) >= db::sql::ReportIndexes) {
            return;
        }
        if (db->Columns("Users").empty()) {
            return;
        }
        db->BusyTimeout(2000);
        db->Begin();
        db->Execute(db::sql::CreateReportIndexes(target.engine));
        db->Commit();
    } catch (const std::exception&) {
        // A database that cannot be written now (read-only, busy, another layout) gets the indexes another time;
        // the reports work without them, only slower.
    }
}

} // namespace gb
