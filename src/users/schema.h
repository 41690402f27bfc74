#pragma once

#include "db/users_sql.h"

#include <array>
#include <string>
#include <string_view>

namespace gb {

// The columns of table Users, in the order of the export line, then the rest.
inline constexpr std::array<std::string_view, 23> UserColumns
    = {"voornaam", "achternaam", "radionaam", "adres",         "postcode",     "gemeente", "tel", "gsm", "email",
       "funktie",  "opmerking",  "paswoord",  "level",         "ma",           "di",       "wo",  "do",  "vr",
       "za",       "zo",         "id",        "aantal_logins", "laatste_login"};

// The database file in `databasePath`. Throws DatabaseError (NoFolder) when no folder is set, so that an
// empty setting never leads to a file at the filesystem root.
std::string UsersDatabaseFile(const std::string& databasePath);

// Whether the database folder of `usersFile` (the path of users.mdb) holds a users database: the file, or users.pg
// naming a server.
bool UsersDatabaseThere(const std::string& usersFile);

// Makes the layout in the empty PostgreSQL database that `conninfo` (a libpq connection string or "service=NAME",
// without a password) names, then writes users.pg into `folder`, so that every program that opens the folder
// finds the server. Refuses (DatabaseError) a connection string with a password, a server that already holds the
// table, and a folder that already holds users.mdb or users.pg.
void CreateServerDatabase(const std::string& folder, const std::string& conninfo);

// Makes a new, empty users database at `path`. Refuses (DatabaseError) when a file is already there; the
// file appears complete or not at all.
void CreateUsersDatabase(const std::string& path);

// A new, empty users database in `folder`, which is made when it is not there (the way `gebruikersbeheer-cli init`
// and the main window's first start make one). Returns the database file. Throws DatabaseError when `folder` is
// no folder or cannot be made, or when a database is already there (users.mdb, or users.pg naming a server).
std::string InitUsersDatabase(const std::string& folder);

// Makes the indexes that serve the order of the two reports (db::sql::CreateReportIndexes) in the database of
// `usersFile` where they are missing: a database made before them gets them the first time the program opens its
// folder. Does nothing, and says nothing, where that database cannot be written now; the reports work without them.
void AddReportIndexes(const std::string& usersFile) noexcept;

} // namespace gb
