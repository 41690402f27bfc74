/*
 * Judges one user's stored level, radio name and day strings, and builds the Dutch warnings that
 * CheckUser returns in WarningKind order. The level is matched against KnownLevels after trimming
 * spaces and folding case, and its position there picks the entry of the rights array, which has
 * no slot for NONE. Granted hours are summed over the seven day strings, and WarningLines joins
 * the sentences into one text.
 */
#include "user_warnings.h"

#include <algorithm>
#include <cctype>

namespace gb {
namespace {

constexpr int HoursPerDay = 24;

std::string_view Trimmed(std::string_view text)
{
    // Only spaces are trimmed; tabs and line breaks stay. A level of spaces alone gives an empty
    // view. Example: "  DJ-2 " has first 2 and last 5, so substr(2, 4) is "DJ-2".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool SameLetters(std::string_view a, std::string_view b)
{
    // std::ranges::equal over two ranges is false when their lengths differ. The cast to unsigned
    // char keeps bytes above 127 a valid argument for tolower.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The hours a stored day string grants, as the login check reads it: a day of 24 characters, "1" for an hour.
int GrantedHours(const std::optional<std::string>& day)
{
    // A Null day, or one of any other length than 24, grants no hour. Within a 24-character day,
    // every character other than '1' counts as closed.
    if (!day || day->size() != HoursPerDay) {
        return 0;
    }
    return static_cast<int>(std::ranges::count(*day, '1'));
}

} // namespace

bool IsKnownLevel(std::string_view level)
{
    const std::string_view trimmed = Trimmed(level);
    // An empty or all-space level counts as known, so it never gets the UnknownLevel warning.
    return trimmed.empty()
        || std::ranges::any_of(KnownLevels, [trimmed](std::string_view known) { return SameLetters(trimmed, known); });
}

std::optional<UserWarning> UnknownLevelWarning(std::string_view level)
{
    if (IsKnownLevel(level)) {
        return std::nullopt;
    }
    return UserWarning {WarningKind::UnknownLevel,
                        "Het toegangsniveau \"" + std::string(Trimmed(level))
                            + "\" bestaat niet: kies NONE, DJ-1, DJ-2, DJ-3 of BOSS, anders kan deze gebruiker niet "
                              "aanmelden."};
}

std::vector<UserWarning> CheckUser(const UserFacts& user, bool radioNameShared, const LevelsWithRights& rights)
{
    std::vector<UserWarning> warnings;
    const std::string stored = user.level.value_or("");
    const std::string_view level = Trimmed(stored);
    // An empty level matches no entry, so `known` is end() for it, as for an unknown level.
    const auto known = std::ranges::find_if(KnownLevels, [level](std::string_view k) { return SameLetters(level, k); });
    const bool none = known == KnownLevels.begin();
    // The rights check is skipped when the rights are unknown, the level is unknown or empty, or
    // the level is NONE.
    if (rights && known != KnownLevels.end() && !none) {
        // Minus one because the rights array starts at DJ-1: DJ-1 at position 1 gives index 0, and
        // BOSS at position 4 gives index 3.
        const auto index = static_cast<std::size_t>(known - KnownLevels.begin() - 1);
        if (!(*rights)[index]) {
            warnings.push_back({WarningKind::NoRights,
                                "Het toegangsniveau " + std::string(*known)
                                    + " geeft geen enkel recht: geef het rechten in \"Gebruikersniveaus bepalen\" "
                                      "of kies een ander niveau."});
        }
    }
    if (auto unknown = UnknownLevelWarning(level)) {
        warnings.push_back(std::move(*unknown));
    }
    if (radioNameShared) {
        warnings.push_back({WarningKind::SharedRadioName,
                            "De radionaam \"" + user.radionaam.value_or("")
                                + "\" hoort ook bij een andere gebruiker: geef elke gebruiker een eigen radionaam, "
                                  "want bij het aanmelden telt de radionaam (hoofdletters of niet)."});
    }
    int hours = 0;
    for (const auto& day : user.days) {
        hours += GrantedHours(day);
    }
    // An unknown but non-empty level also counts as a level here, so it can get both UnknownLevel
    // and NoHours.
    if (!level.empty() && !none && hours == 0) {
        warnings.push_back({WarningKind::NoHours,
                            "Deze gebruiker heeft een toegangsniveau maar geen enkel toegangsuur: vink de uren aan op "
                            "het tabblad \"Toegangsuren\", of zet het niveau op NONE."});
    }
    // end() - 1 is BOSS. A BOSS with no hour at all gets NoHours instead of this warning; one with
    // only Saturday 20-24 has 4 of the 168 hours and is warned.
    if (known == KnownLevels.end() - 1 && hours > 0 && hours < 7 * HoursPerDay) {
        warnings.push_back({WarningKind::BossRestricted,
                            "Deze BOSS mag maar op " + std::to_string(hours)
                                + " van de 168 uren aanmelden: geef hem de hele week toegang (de knoppen X op het "
                                  "tabblad \"Toegangsuren\"), tenzij dat zo bedoeld is."});
    }
    return warnings;
}

std::string WarningLines(const std::vector<UserWarning>& warnings)
{
    std::string text;
    for (const auto& warning : warnings) {
        // The line break goes between sentences only, never after the last one.
        text += (text.empty() ? "" : "\n") + warning.text;
    }
    return text;
}

} // namespace gb
