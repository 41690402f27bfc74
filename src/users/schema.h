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

// Makes a new, empty users database at `path`. Refuses (DatabaseError) when a file is already there; the
// file appears complete or not at all.
void CreateUsersDatabase(const std::string& path);

} // namespace gb
