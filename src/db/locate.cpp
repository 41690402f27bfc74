/*
 * Decides which database a users file stands for. When a server file lies in the same folder, its
 * first connection string makes the target PostgreSQL; otherwise the target keeps only the file.
 * Open then hands the target to the PostgreSQL or SQLite engine by that choice.
 */
#include "database.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace gb::db {

// Throws CantOpen when the server file exists but cannot be read, names no server, does not parse
// as a connection string, or holds a password.
Target Locate(const std::string& usersFile)
{
    Target target;
    target.file = usersFile;
    const std::filesystem::path folder = std::filesystem::path(usersFile).parent_path();
    // A bare file name has an empty parent, so the server file is then looked for by its name
    // alone, relative to the working folder.
    const std::string serverFile
        = (folder.empty() ? std::filesystem::path(ServerFileName) : folder / ServerFileName).string();
    std::error_code error;
    // A folder that cannot be looked into is reported by the file checks of users.mdb.
    if (!std::filesystem::exists(serverFile, error) || error) {
        return target;
    }
    std::ifstream in(serverFile, std::ios::binary);
    if (!in) {
        throw Error(Failure::CantOpen, 0, "het bestand \"" + serverFile + "\" kan niet gelezen worden");
    }
    // The first line that is not empty and no comment (#) is the connection string.
    std::string line;
    std::string conninfo;
    while (std::getline(in, line)) {
        // Trailing CR, spaces and tabs are cut first, so CRLF line ends are accepted and a line of
        // blanks counts as empty.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        conninfo = line.substr(start);
        break;
    }
    std::string why;
    if (conninfo.empty()) {
        throw Error(Failure::CantOpen, 0, "het bestand \"" + serverFile + "\" noemt geen server");
    }
    if (!ValidConninfo(conninfo, why)) {
        throw Error(Failure::CantOpen, 0, "het bestand \"" + serverFile + "\" is geen verbindingstekst: " + why);
    }
    if (HoldsPassword(conninfo)) {
        throw Error(Failure::CantOpen, 0,
                    "het bestand \"" + serverFile
                        + "\" bevat een wachtwoord; een wachtwoord hoort in pg_service.conf of ~/.pgpass");
    }
    // The engine, connection string and server file are set only after every check has passed.
    target.engine = Engine::PostgreSQL;
    target.conninfo = conninfo;
    target.serverFile = serverFile;
    return target;
}

std::unique_ptr<Connection> Open(const Target& target, const OpenOptions& options)
{
    if (target.engine == Engine::PostgreSQL) {
        return OpenPostgres(target.conninfo, options);
    }
    // Any target that is not PostgreSQL, including one with no server file, opens the file itself
    // through SQLite.
    return OpenSQLite(target.file, options);
}

} // namespace gb::db
