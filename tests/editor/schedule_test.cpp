/*
 * Checks how the weekly hour grid is loaded from and saved to seven 24-character day strings, and
 * how whole days and hours are switched on or off. The grid is one row of GridSize boxes, where
 * box day*24+hour holds one hour and day 0 is Monday. LoadDay cleans each stored value first,
 * GridFromDays turns the seven strings into boxes and UurNaarString writes them back, so loading
 * and then saving valid strings must give them back unchanged.
 */
#include "editor/schedule.h"

#include <gtest/gtest.h>
#include <ostream>

namespace gb {
namespace {

// Lists the indices of the set boxes in ascending order, so a test can compare a whole grid
// against a short vector.
std::vector<int> Granted(const HourGrid& grid)
{
    std::vector<int> boxes;
    for (int i = 0; i < GridSize; ++i) {
        if (grid[i]) {
            boxes.push_back(i);
        }
    }
    return boxes;
}

// One LoadDay case: a stored field value, which may be null, and the day string expected back; the
// name only labels the test.
struct DayCase
{
    const char* name;
    FieldValue stored;
    std::string expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const DayCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadDayTest : public testing::TestWithParam<DayCase>
{
};

TEST_P(LoadDayTest, TakesExactly24CharactersElseAClosedDay)
{
    EXPECT_EQ(LoadDay(GetParam().stored), GetParam().expected);
}

// The é case holds 24 characters but 25 bytes in UTF-8, so it shows that the length is counted in
// characters; the 1x2 case shows that the characters themselves are not checked here.
INSTANTIATE_TEST_SUITE_P(Cases, LoadDayTest,
                         testing::Values(DayCase {"null", std::nullopt, std::string(ClosedDay)},
                                         DayCase {"empty", std::string(), std::string(ClosedDay)},
                                         DayCase {"23", std::string(23, '1'), std::string(ClosedDay)},
                                         DayCase {"25", std::string(25, '1'), std::string(ClosedDay)},
                                         DayCase {"24_kept_as_stored", std::string("1x2") + std::string(21, '1'),
                                                  std::string("1x2") + std::string(21, '1')},
                                         DayCase {"24_characters_not_bytes", std::string("é") + std::string(23, '1'),
                                                  std::string("é") + std::string(23, '1')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Schedule, WednesdayFirstAndLastHourCheckExactlyTwoBoxes)
{
    DayStrings days;
    days.fill(std::string(ClosedDay));
    days[2] = std::string(ClosedDay);
    // Wednesday is day 2, so its first hour is box 2*24+0 = 48 and its last is 48+23 = 71.
    days[2].front() = days[2].back() = '1';
    EXPECT_EQ(Granted(GridFromDays(days)), (std::vector<int> {48, 71}));
}

TEST(Schedule, OtherCharactersCloseTheirHourAndSaveAsZero)
{
    DayStrings days;
    days.fill(std::string(ClosedDay));
    days[0] = "12a1" + std::string(20, '0');
    // é counts as one character, so the trailing 1 is hour 23 of Tuesday, box 24+23 = 47; boxes 0
    // and 3 come from the two ones on Monday, while the 2 and the a close their hours.
    days[1] = "é" + std::string(22, '0') + "1";
    const HourGrid grid = GridFromDays(days);
    EXPECT_EQ(Granted(grid), (std::vector<int> {0, 3, 47}));
    // A closed hour is written back as 0, whatever character it was loaded from.
    EXPECT_EQ(UurNaarString(grid)[0], "1001" + std::string(20, '0'));
}

TEST(Schedule, LoadThenUurNaarStringGivesBackValidStrings)
{
    const DayStrings days = {"100000000000000000000001", "111111111111111111111111", std::string(ClosedDay),
                             "000000001111111111000000", "010101010101010101010101", "000000000000000000000001",
                             "100000000000000000000000"};
    EXPECT_EQ(UurNaarString(GridFromDays(days)), days);
}

TEST(Schedule, UntouchedGridGivesSevenClosedDays)
{
    DayStrings closed;
    closed.fill(std::string(ClosedDay));
    EXPECT_EQ(UurNaarString(HourGrid {}), closed);
}

TEST(Schedule, SetAndResetTouchOnlyTheirDay)
{
    HourGrid grid {};
    grid[5] = true;
    // Sunday is day 6, boxes 144 to 167; box 5 on Monday must stay set.
    SetDay(grid, 6);
    std::vector<int> expected = {5};
    for (int i = 144; i <= 167; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(Granted(grid), expected);
    grid.fill(true);
    ResetDay(grid, 0);
    EXPECT_EQ(Granted(grid).size(), size_t(GridSize - 24));
    EXPECT_EQ(Granted(grid).front(), 24);
    const HourGrid before = grid;
    // Days outside 0 to 6 are ignored by both calls and leave the grid unchanged.
    SetDay(grid, 7);
    ResetDay(grid, -1);
    EXPECT_EQ(grid, before);
}

TEST(Schedule, HourHeadingDecidesByMondayAlone)
{
    HourGrid grid {};
    grid[29] = true; // Tuesday 05
    // Monday's box 5 is off, so the toggle sets hour 5 on all seven days, boxes 5 + 24*d, even
    // though Tuesday already had it.
    ToggleHour(grid, 5);
    EXPECT_EQ(Granted(grid), (std::vector<int> {5, 29, 53, 77, 101, 125, 149}));
    // Monday's box is now on, so the same toggle clears hour 5 on every day.
    ToggleHour(grid, 5);
    EXPECT_TRUE(Granted(grid).empty());

    grid[5] = true; // Monday alone
    ToggleHour(grid, 5);
    EXPECT_TRUE(Granted(grid).empty());
    // Hour 24 lies outside the day and changes nothing.
    ToggleHour(grid, 24);
    EXPECT_TRUE(Granted(grid).empty());
}

} // namespace
} // namespace gb
