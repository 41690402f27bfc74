/*
 * Converts between the seven stored day strings and the flat 7 x 24 grid of booleans, and edits
 * the grid by whole days or by one hour across the week. Loading measures characters, not bytes,
 * so a stored day of 24 characters that holds non-ASCII bytes still fills 24 boxes. Saving writes
 * 24 ASCII digits per day.
 */
#include "schedule.h"

#include <algorithm>
#include <vector>

namespace gb {
namespace {

// Where each character (not byte) of a UTF-8 text starts, so that a stored day is measured in characters.
std::vector<std::size_t> CharacterStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counts every byte that is not a continuation byte 10xxxxxx: for a two-byte "é", only the
        // first byte is a start.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    return starts;
}

void SetWholeDay(HourGrid& grid, int day, bool granted)
{
    if (day < 0 || day >= Days) {
        return;
    }
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        grid[day * HoursPerDay + hour] = granted;
    }
}

} // namespace

std::string LoadDay(const FieldValue& stored)
{
    // A day of 24 characters but more than 24 bytes passes here, and GridFromDays then reads it
    // character by character.
    if (!stored || CharacterStarts(*stored).size() != HoursPerDay) {
        return std::string(ClosedDay);
    }
    return *stored;
}

DayStrings LoadDays(const RecordSource& record)
{
    DayStrings days;
    for (int day = 0; day < Days; ++day) {
        days[day] = LoadDay(record.Fields(DayFieldsLoad[day]));
    }
    return days;
}

HourGrid GridFromDays(const DayStrings& days)
{
    DayViews views;
    std::ranges::copy(days, views.begin());
    return GridFromDays(views);
}

HourGrid GridFromDays(const DayViews& days)
{
    HourGrid grid {};
    for (int day = 0; day < Days; ++day) {
        const std::string_view text = days[day];
        if (text.size() == HoursPerDay && std::ranges::none_of(text, [](char c) { return (c & 0x80) != 0; })) {
            // A byte per character: the common case, read without measuring characters.
            for (int hour = 0; hour < HoursPerDay; ++hour) {
                grid[day * HoursPerDay + hour] = text[hour] == '1';
            }
            continue;
        }
        const auto starts = CharacterStarts(text);
        for (int hour = 0; hour < HoursPerDay && hour < static_cast<int>(starts.size()); ++hour) {
            const std::size_t at = starts[hour];
            // A box is granted only when its character is the single byte '1'. A multi-byte
            // character closes it, and so does any hour past the text's last character.
            const bool single
                = hour + 1 == static_cast<int>(starts.size()) ? at + 1 == days[day].size() : starts[hour + 1] == at + 1;
            grid[day * HoursPerDay + hour] = single && days[day][at] == '1';
        }
    }
    return grid;
}

DayStrings UurNaarString(const HourGrid& grid)
{
    DayStrings days;
    for (int day = 0; day < Days; ++day) {
        days[day].clear();
        for (int hour = 0; hour < HoursPerDay; ++hour) {
            days[day] += grid[day * HoursPerDay + hour] ? '1' : '0';
        }
    }
    return days;
}

void SetDay(HourGrid& grid, int day)
{
    SetWholeDay(grid, day, true);
}

void ResetDay(HourGrid& grid, int day)
{
    SetWholeDay(grid, day, false);
}

void ToggleHour(HourGrid& grid, int hour)
{
    if (hour < 0 || hour >= HoursPerDay) {
        return;
    }
    // The new value comes from day 0 only, so a week where Monday and Tuesday differ at this hour
    // becomes uniform.
    const bool grant = !grid[hour];
    for (int day = 0; day < Days; ++day) {
        grid[day * HoursPerDay + hour] = grant;
    }
}

} // namespace gb
