#pragma once

#include "editor/schedule.h"
#include "levels/rights.h"

#include <string>

// The statements of the login check, kept apart so that the tests can ask SQLite how it runs them.
namespace gb::login::sql {

// The user or users whose radio name equals ?1 without regard to case (the column's NOCASE collation, so the
// index Users_radionaam serves it), with the seven days from column DayColumn on, Monday first.
inline constexpr const char* UserByRadionaam
    = "SELECT id, radionaam, paswoord, level, ma, di, wo, do, vr, za, zo FROM Users WHERE radionaam = ?1";
inline constexpr int IdColumn = 0;
inline constexpr int RadionaamColumn = 1;
inline constexpr int PaswoordColumn = 2;
inline constexpr int LevelColumn = 3;
inline constexpr int DayColumn = 4;

// id, radionaam and level of the users who may log in on weekday `day` (0 = Monday) in hour ?1 - 1, by radio
// name: the hour granted in a day of exactly 24 characters, a known level other than NONE (trimmed, in any case),
// and a radio name that the check can find as the one user of that name (stored trimmed, not empty, and no
// other user with exactly the same name).
inline std::string MayLogIn(int day)
{
    const std::string column = std::string("u.") + DayFieldsSave[day];
    std::string levels;
    for (const auto& level : Levels) {
        levels += std::string(levels.empty() ? "'" : ", '") + level.header + "'";
    }
    return "SELECT u.id, u.radionaam, u.level FROM Users AS u WHERE length(" + column + ") = 24 AND substr(" + column
        + ", ?1, 1) = '1' AND upper(trim(u.level, ' ')) IN (" + levels
        + ") AND u.radionaam <> '' AND u.radionaam = trim(u.radionaam, ' ') COLLATE BINARY"
          " AND (SELECT count(*) FROM Users AS o WHERE o.radionaam = u.radionaam"
          " AND o.radionaam = u.radionaam COLLATE BINARY) = 1"
          " ORDER BY u.radionaam";
}

} // namespace gb::login::sql
