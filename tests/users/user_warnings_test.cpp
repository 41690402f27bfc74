/*
 * Checks that CheckUser turns a user's level, day hours, shared radio name and the known rights
 * into the expected warning kinds, in order, each with a non-empty text. It also checks the
 * wording of the sentences and how WarningLines joins them. It checks IsKnownLevel and
 * UnknownLevelWarning. Finally it checks how ReadLevelsWithRights reads the scrambled rights file
 * that SaveRights writes, when that file is missing, and when it is unreadable.
 */
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "levels/rights.h"
#include "support/temp_folder.h"
#include "users/user_warnings.h"

#include <gtest/gtest.h>
#include <ostream>

namespace gb {
namespace {

// Day strings are 24 characters long: Open is all ones, Closed all zeros, and Evening has ones
// only in its last four places.
const std::string Open(24, '1');
const std::string Closed(24, '0');
const std::string Evening = "000000000000000000001111";

// One row of the parameterised table; the expected kinds are compared as a vector, so their order
// matters.
struct WarningCase
{
    const char* name;
    UserFacts user;
    bool shared;
    LevelsWithRights rights;
    std::vector<WarningKind> expected;
};

// gtest calls PrintTo to show a parameter, so a failing row is reported by its name.
void PrintTo(const WarningCase& c, std::ostream* os)
{
    *os << c.name;
}

// The radio name is always "Anna P", which the sentence test looks for in the shared-name warning.
UserFacts User(std::optional<std::string> level, std::array<std::optional<std::string>, 7> days)
{
    return UserFacts {"Anna P", std::move(level), std::move(days)};
}

const std::array<std::optional<std::string>, 7> WholeWeek = {Open, Open, Open, Open, Open, Open, Open};
const std::array<std::optional<std::string>, 7> Saturday = {Closed, Closed, Closed, Closed, Closed, Evening, Closed};
// NoHours mixes closed days, a missing day and a one-character "1". The cases expect it to count
// as no hours for a level that needs hours.
const std::array<std::optional<std::string>, 7> NoHours = {Closed, std::nullopt, Closed, "1", Closed, Closed, Closed};
// The four rights flags are per level, in the order DJ-1, DJ-2, DJ-3, BOSS; the rights-file test
// shows this with DJ-1 at index 0 and BOSS at 3.
const std::array<bool, 4> AllRights = {true, true, true, true};
const std::array<bool, 4> Dj2Without = {true, false, true, true};

class UserWarningsTest : public testing::TestWithParam<WarningCase>
{
};

TEST_P(UserWarningsTest, FindsWhatKeepsAUserFromWorking)
{
    const auto& c = GetParam();
    std::vector<WarningKind> kinds;
    for (const auto& warning : CheckUser(c.user, c.shared, c.rights)) {
        kinds.push_back(warning.kind);
        EXPECT_FALSE(warning.text.empty());
    }
    EXPECT_EQ(kinds, c.expected);
}

using K = WarningKind;
// " dj-2 " is matched after trimming and case folding. Unknown rights (nullopt) raise no NoRights
// warning. NONE and a missing level need no hours. A BOSS with no hours gets NoHours rather than
// BossRestricted.
INSTANTIATE_TEST_SUITE_P(
    Users, UserWarningsTest,
    testing::Values(
        WarningCase {"sound", User("DJ-1", Saturday), false, AllRights, {}},
        WarningCase {"levelWithoutRights", User(" dj-2 ", Saturday), false, Dj2Without, {K::NoRights}},
        WarningCase {"rightsUnknown", User("DJ-2", Saturday), false, std::nullopt, {}},
        WarningCase {"unknownLevel", User("DJ-7", Saturday), false, AllRights, {K::UnknownLevel}},
        WarningCase {"sharedName", User("DJ-1", Saturday), true, AllRights, {K::SharedRadioName}},
        WarningCase {"levelButNoHour", User("DJ-1", NoHours), false, AllRights, {K::NoHours}},
        WarningCase {"noneNeedsNoHours", User("NONE", NoHours), false, AllRights, {}},
        WarningCase {"noLevelNeedsNoHours", User(std::nullopt, NoHours), false, AllRights, {}},
        WarningCase {"bossRestricted", User("BOSS", Saturday), false, AllRights, {K::BossRestricted}},
        WarningCase {"bossWholeWeek", User("boss", WholeWeek), false, AllRights, {}},
        WarningCase {"bossWithoutHours", User("BOSS", NoHours), false, AllRights, {K::NoHours}},
        WarningCase {
            "several", User("DJ-7", NoHours), true, AllRights, {K::UnknownLevel, K::SharedRadioName, K::NoHours}}));

TEST(UserWarnings, SentencesNameTheValueAndSayWhatToDo)
{
    const auto warnings = CheckUser(User("DJ-7", Saturday), true, AllRights);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].text.find("\"DJ-7\""), std::string::npos);
    EXPECT_NE(warnings[0].text.find("kies NONE, DJ-1, DJ-2, DJ-3 of BOSS"), std::string::npos);
    EXPECT_NE(warnings[1].text.find("\"Anna P\""), std::string::npos);
    // The lines are joined with a single newline and have no trailing newline.
    EXPECT_EQ(WarningLines(warnings), warnings[0].text + "\n" + warnings[1].text);
    EXPECT_TRUE(IsKnownLevel(" boss"));
    EXPECT_TRUE(IsKnownLevel(""));
    EXPECT_FALSE(IsKnownLevel("DJ-4"));
    EXPECT_FALSE(UnknownLevelWarning("DJ-1"));
}

// The empty folder yields all four flags false, while a file that cannot be read yields an empty
// LevelsWithRights, the same unknown state that rightsUnknown passes.
TEST(UserWarnings, RightsComeFromTheScrambledFile)
{
    test::TempFolder folder;
    EXPECT_EQ(ReadLevelsWithRights(folder.path()), (LevelsWithRights {std::array<bool, 4> {}}));
    // The grid is indexed [right][level]. A 1 counts as a right; any other value, such as the
    // greyed 2, does not.
    RightsGrid grid {};
    grid[4][0] = 1; // JinglePad for DJ-1
    grid[0][3] = 2; // greyed for BOSS: no right
    IniComponent ini;
    SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
    EXPECT_EQ(ReadLevelsWithRights(folder.path()),
              (LevelsWithRights {std::array<bool, 4> {true, false, false, false}}));
    test::WriteFile(ScrambledRightsFile(folder.path()), "geen rechtenbestand");
    EXPECT_EQ(ReadLevelsWithRights(folder.path()), LevelsWithRights {});
}

} // namespace
} // namespace gb
