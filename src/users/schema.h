#pragma once

#include <array>
#include <string>
#include <string_view>

namespace gb {

// The columns of table Users, in the order of the export line, then the rest.
inline constexpr std::array<std::string_view, 23> UserColumns
    = {"voornaam", "achternaam", "radionaam", "adres",         "postcode",     "gemeente", "tel", "gsm", "email",
       "funktie",  "opmerking",  "paswoord",  "level",         "ma",           "di",       "wo",  "do",  "vr",
       "za",       "zo",         "id",        "aantal_logins", "laatste_login"};

// The fixed statements the windows run.
namespace sql {
inline constexpr const char* ByRadionaamOnOpen = "SELECT * FROM Users ORDER BY [Radionaam]";
inline constexpr const char* ByRadionaam = "SELECT * FROM Users ORDER BY [RadioNaam]";
inline constexpr const char* ByVoornaam = "SELECT * FROM Users ORDER BY [VoorNaam]";
inline constexpr const char* ByAchternaam = "SELECT * FROM Users ORDER BY [AchterNaam]";
inline constexpr const char* ByFunktie = "SELECT * FROM Users ORDER BY [Funktie]";
inline constexpr const char* ByLevel = "SELECT * FROM Users ORDER BY [Level]";
inline constexpr const char* ById = "SELECT * FROM Users ORDER BY [id]";
// The list's search: the rows of a statement in which ?1 (folded by FoldCase) occurs in one of the five shown
// columns. gb_contains is the record source's own function: true when ContainsFolded holds for one of its
// columns.
inline constexpr const char* SearchCondition
    = "gb_contains(?1, \"radionaam\", \"voornaam\", \"achternaam\", \"funktie\", \"level\")";
// How many users the table holds.
inline constexpr const char* CountUsers = "SELECT count(*) FROM \"Users\"";
// How many users have the radio name ?1, without regard to case (the column's NOCASE collation, as the login
// check finds a user).
inline constexpr const char* CountSameRadionaam = "SELECT count(*) FROM \"Users\" WHERE \"radionaam\" = ?1";
// One of each radio name that several users have, without regard to case.
inline constexpr const char* SharedRadionamen
    = "SELECT \"radionaam\" FROM \"Users\" WHERE \"radionaam\" IS NOT NULL GROUP BY \"radionaam\" "
      "HAVING count(*) > 1";
} // namespace sql

// The database file in `databasePath`. Throws DatabaseError (NoFolder) when no folder is set, so that an
// empty setting never leads to a file at the filesystem root.
std::string UsersDatabaseFile(const std::string& databasePath);

// Makes a new, empty users database at `path`. Refuses (DatabaseError) when a file is already there; the
// file appears complete or not at all.
void CreateUsersDatabase(const std::string& path);

// A new, empty users database in `folder`, which is made when it is not there (the way `gebruikersbeheer-cli init`
// and the main window's first start make one). Returns the database file. Throws DatabaseError when `folder` is
// no folder or cannot be made, or when a database is already there.
std::string InitUsersDatabase(const std::string& folder);

} // namespace gb
