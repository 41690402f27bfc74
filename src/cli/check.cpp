/*
 * Runs the per-user warning rules over every row of an opened record source and prints one
 * tab-separated line per warning, then a closing line that counts them. The rights of the levels
 * are read once and the names SharedRadionamen returns are folded to lower case once into a set,
 * so each row needs one set lookup. When the rights file cannot be read, that is reported first
 * and the users are still checked, with the empty rights passed to CheckUser. The row loop reads
 * the radio name, level and day cells into UserFacts before each check.
 */
#include "check.h"

#include "levels/rights.h"
#include "users/record_source.h"
#include "users/search_text.h"
#include "users/user_warnings.h"

#include <array>
#include <ostream>
#include <set>

namespace gb::cli {
namespace {

constexpr std::array<const char*, 7> DayColumns = {"ma", "di", "wo", "do", "vr", "za", "zo"};

// The radio name as the login check compares it: ASCII letters without regard to case (COLLATE NOCASE).
std::string NoCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Adding 32 turns an ASCII capital into its small letter ('A' 65 becomes 'a' 97); every
        // other byte, UTF-8 bytes included, is left as it is.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

std::optional<std::string> CellText(const RecordSource& users, std::size_t row, std::size_t column)
{
    const auto cell = users.Cell(row, column);
    return cell ? std::optional<std::string>(std::string(*cell)) : std::nullopt;
}

} // namespace

std::size_t CheckUsers(RecordSource& users, const std::string& databaseFolder, std::ostream& out)
{
    const LevelsWithRights rights = ReadLevelsWithRights(databaseFolder);
    if (!rights) {
        out << "Het rechtenbestand \"" << ScrambledRightsFile(databaseFolder)
            << "\" kan niet gelezen worden: de rechten van de niveaus zijn niet gecontroleerd. Open "
               "\"Gebruikersniveaus bepalen\" en bewaar de rechten opnieuw.\n";
    }
    std::set<std::string> shared;
    for (const auto& name : users.SharedRadionamen()) {
        shared.insert(NoCase(name));
    }
    // Each column is looked up once by name and dereferenced without a check, so the record source
    // must have all ten of them.
    const std::size_t id = *users.ColumnIndex("id");
    const std::size_t radionaam = *users.ColumnIndex("radionaam");
    const std::size_t level = *users.ColumnIndex("level");
    std::array<std::size_t, 7> days {};
    for (std::size_t day = 0; day < days.size(); ++day) {
        days[day] = *users.ColumnIndex(DayColumns[day]);
    }
    std::size_t warnings = 0;
    std::size_t usersWarned = 0;
    std::string line;
    for (std::size_t row = 0; row < static_cast<std::size_t>(users.RecordCount()); ++row) {
        // Vanished rows are skipped, but RecordCount in the closing line still counts them.
        if (users.Vanished(row)) {
            continue;
        }
        UserFacts facts;
        facts.radionaam = CellText(users, row, radionaam);
        facts.level = CellText(users, row, level);
        for (std::size_t day = 0; day < days.size(); ++day) {
            facts.days[day] = CellText(users, row, days[day]);
        }
        const bool isShared = facts.radionaam && shared.contains(NoCase(*facts.radionaam));
        const auto found = CheckUser(facts, isShared, rights);
        if (found.empty()) {
            continue;
        }
        ++usersWarned;
        for (const auto& warning : found) {
            // A missing id or radio name prints as an empty field, so each line keeps its three
            // tab-separated columns; the line is built first and written with one insertion.
            line = std::string(users.Cell(row, id).value_or("")) + "\t" + facts.radionaam.value_or("") + "\t"
                + warning.text + "\n";
            out << line;
            ++warnings;
        }
    }
    if (warnings == 0) {
        out << "Geen waarschuwingen bij " << users.RecordCount() << " gebruiker(s).\n";
    } else {
        out << warnings << " waarschuwing(en) bij " << usersWarned << " van " << users.RecordCount()
            << " gebruiker(s).\n";
    }
    return warnings;
}

} // namespace gb::cli
