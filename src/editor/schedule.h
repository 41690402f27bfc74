#pragma once

#include "users/record_source.h"

#include <array>
#include <string>
#include <string_view>

namespace gb {

// The weekly access hours: seven day strings of 24 characters "0"/"1" (the first for 00:00, Monday first)
// and the 7 x 24 grid of check boxes they map to, box d * 24 + h standing for hour h of day d.
inline constexpr std::string_view ClosedDay = "000000000000000000000000";
inline constexpr int HoursPerDay = 24;
inline constexpr int Days = 7;
inline constexpr int GridSize = Days * HoursPerDay;

using DayStrings = std::array<std::string, Days>;
using DayViews = std::array<std::string_view, Days>;
using HourGrid = std::array<bool, GridSize>;

// The record fields of the days, as the load asks for them and as the save writes them.
inline constexpr std::array<const char*, Days> DayFieldsLoad = {"MA", "DI", "WO", "DO", "VR", "ZA", "ZO"};
inline constexpr std::array<const char*, Days> DayFieldsSave = {"ma", "di", "wo", "do", "vr", "za", "zo"};

// A stored day as the grid takes it: exactly 24 characters as stored, anything else (Null, empty, shorter,
// longer) a closed day.
std::string LoadDay(const FieldValue& stored);
// The seven days of the current row of `record`.
DayStrings LoadDays(const RecordSource& record);
// The grid for seven day strings: an hour is granted where its character is "1", closed otherwise.
HourGrid GridFromDays(const DayStrings& days);
HourGrid GridFromDays(const DayViews& days);
// The seven day strings of the grid.
DayStrings UurNaarString(const HourGrid& grid);

// Grants (Set) or closes (Reset) the whole day `day`; a day outside 0 to 6 changes nothing.
void SetDay(HourGrid& grid, int day);
void ResetDay(HourGrid& grid, int day);
// Toggles hour `hour` on all seven days, deciding by Monday alone: granted everywhere when Monday's box is
// closed, closed everywhere otherwise. An hour outside 0 to 23 changes nothing.
void ToggleHour(HourGrid& grid, int hour);

} // namespace gb
