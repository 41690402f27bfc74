#include "schema.h"

#include "database_error.h"
#include "db/database.h"
#include "settings/settings.h"

#include <cerrno>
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
    std::string detail;
    bool made = false;
    try {
        db::OpenOptions options;
        options.mode = db::OpenMode::Create;
        options.extendedCodes = false;
        auto db = db::OpenSQLite(temp, options);
        db->Execute(db::sql::CreateSchema);
        made = true;
    } catch (const db::Error& failure) {
        detail = failure.what();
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

} // namespace gb
