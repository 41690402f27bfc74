#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gb {

// What can keep a user from working as the operator meant: the checks that the list marks, the command-line
// tool's `check` reports and the import preview uses. Each warning carries a Dutch sentence that says what to do.
enum class WarningKind
{
    NoRights, // the level gives no right at all
    UnknownLevel, // a level the studio software does not know, such as "DJ-7"
    SharedRadioName, // another user has the same radio name, without regard to case
    NoHours, // a level but not one hour of access in the week
    BossRestricted, // a BOSS whose hours are not the whole week
};

struct UserWarning
{
    WarningKind kind;
    std::string text;
};

// The parts of a user that the checks read; Null fields as no value.
struct UserFacts
{
    std::optional<std::string> radionaam;
    std::optional<std::string> level;
    std::array<std::optional<std::string>, 7> days; // Monday first
};

// Which of the levels DJ-1, DJ-2, DJ-3 and BOSS (in that order) give at least one right. Nothing when the rights
// are unknown (the rights file could not be read), and then no level is blamed for having none.
using LevelsWithRights = std::optional<std::array<bool, 4>>;

// The levels the editor offers, in its order.
inline constexpr std::array<std::string_view, 5> KnownLevels = {"NONE", "DJ-1", "DJ-2", "DJ-3", "BOSS"};

// True for a known level as the login check takes it: blanks around it and case do not count. An empty level
// counts as known (it is no level at all).
bool IsKnownLevel(std::string_view level);

// The warning for a level the studio software does not know, or nothing.
std::optional<UserWarning> UnknownLevelWarning(std::string_view level);

// Every warning for one user, in the order of WarningKind. `radioNameShared` says whether another user has the
// same radio name.
std::vector<UserWarning> CheckUser(const UserFacts& user, bool radioNameShared, const LevelsWithRights& rights);

// The warnings as one text, one sentence a line.
std::string WarningLines(const std::vector<UserWarning>& warnings);

} // namespace gb
