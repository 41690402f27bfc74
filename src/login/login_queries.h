#pragma once

#include "db/users_sql.h"
#include "editor/schedule.h"
#include "levels/rights.h"

#include <string>
#include <vector>

// The statements of the login check, kept apart so that the tests can ask the engine how it runs them.
namespace gb::login::sql {

// The user or users whose radio name equals ?1 without regard to case, with the seven days from column DayColumn
// on, Monday first.
inline constexpr const char* UserByRadionaam = db::sql::UserByRadionaam;
inline constexpr int IdColumn = 0;
inline constexpr int RadionaamColumn = 1;
inline constexpr int PaswoordColumn = 2;
inline constexpr int LevelColumn = 3;
inline constexpr int DayColumn = 4;

// id, radionaam and level of the users who may log in on weekday `day` (0 = Monday) in hour ?1 - 1, by radio
// name, with a known level other than NONE.
inline std::string MayLogIn(int day, db::Engine engine = db::Engine::SQLite)
{
    std::vector<std::string> levels;
    for (const auto& level : Levels) {
        levels.emplace_back(level.header);
    }
    return db::sql::MayLogIn(engine, DayFieldsSave[day], levels);
}

} // namespace gb::login::sql
