#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The statements on table Users, for the engine behind the door (database.h). The layout is described in
// docs/database.md.

// The fixed statements the windows run.
namespace gb::sql {
inline constexpr const char* ByRadionaamOnOpen = "SELECT * FROM Users ORDER BY [Radionaam]";
inline constexpr const char* ByRadionaam = "SELECT * FROM Users ORDER BY [RadioNaam]";
inline constexpr const char* ByVoornaam = "SELECT * FROM Users ORDER BY [VoorNaam]";
inline constexpr const char* ByAchternaam = "SELECT * FROM Users ORDER BY [AchterNaam]";
inline constexpr const char* ByFunktie = "SELECT * FROM Users ORDER BY [Funktie]";
inline constexpr const char* ByLevel = "SELECT * FROM Users ORDER BY [Level]";
inline constexpr const char* ById = "SELECT * FROM Users ORDER BY [id]";
} // namespace gb::sql

namespace gb::db::sql {

// Makes version 1 of the layout in an empty database.
extern const char* const CreateSchema;

// An identifier in double quotes.
std::string Quoted(std::string_view identifier);

// The ids of the rows of `statement` (a SELECT on Users with a column id), in its order.
std::string IdsOf(std::string_view statement);
// The rows whose id is one of `count` bound ids.
std::string UsersWithIds(std::size_t count);
// Whether the row with id ?2 has a value of `column` that comes before ?1 in the column's own order (Null when the
// value is Null).
std::string ComesBefore(std::string_view column);
inline constexpr const char* UserExists = "SELECT 1 FROM \"Users\" WHERE \"id\" = ?";
// A new row with the bound values of `columns`, in that order.
std::string InsertUser(const std::vector<std::string>& columns);
// Sets the bound values of `columns`, in that order, in the row whose id is bound after them.
std::string UpdateUser(const std::vector<std::string>& columns);
inline constexpr const char* DeleteUser = "DELETE FROM \"Users\" WHERE \"id\" = ?";
// The highest id stored and the highest ever given, in one column; the second alone when the table has no record
// of the ids it gave.
inline constexpr const char* HighestIds = "SELECT max(\"id\") FROM \"Users\" UNION ALL "
                                          "SELECT \"seq\" FROM sqlite_sequence WHERE \"name\" = 'Users'";
inline constexpr const char* HighestStoredId = "SELECT max(\"id\") FROM \"Users\"";

// The import: the first `columns` columns, bound ?1 ... ?n, keep their value when bound to Null; the row is the one
// with id ?n+1 whose radio name is ?n+2 without regard to case.
std::string ChangeUnlessNull(const std::vector<std::string>& columns);
inline constexpr const char* AllRadionamen = "SELECT \"radionaam\" FROM \"Users\"";

// The login check: the user or users whose radio name equals ?1 without regard to case (the column's own case-blind
// order, so the index Users_radionaam serves it), with the seven days from the fifth column on, Monday first.
inline constexpr const char* UserByRadionaam
    = "SELECT id, radionaam, paswoord, level, ma, di, wo, do, vr, za, zo FROM Users WHERE radionaam = ?1";
// id, radionaam and level of the users who may log in in hour ?1 - 1 of the day stored in `dayColumn`, by radio
// name: the hour granted in a day of exactly 24 characters, a level of `levels` (trimmed, in any case), and a radio
// name that the check can find as the one user of that name (stored trimmed, not empty, and no other user with
// exactly the same name).
std::string MayLogIn(std::string_view dayColumn, const std::vector<std::string>& levels);

} // namespace gb::db::sql
