/*
 * Compares a user row three ways (as read, as stored now, and as this save would write it) to find
 * the columns another writer changed. It also builds the Dutch text and the two exceptions that
 * refuse such a save. ChangedSinceRead walks the columns of the row as read and looks each one up
 * in the stored row and in ours. ConflictText turns the differences it finds into a message, and
 * WriteConflict carries that message together with the differences.
 */
#include "row_check.h"

#include "change_log.h"

#include <algorithm>

namespace gb {
namespace {

const FieldValue* Find(const ReadRow& row, const std::string& column)
{
    // The row is searched linearly by the first member of each pair, so when a column appears
    // twice the first entry wins.
    const auto found = std::ranges::find(row, column, &ReadRow::value_type::first);
    return found == row.end() ? nullptr : &found->second;
}

std::string Shown(const FieldValue& value)
{
    // An empty value shows as a fixed placeholder, while an empty string shows as two quotes, so a
    // reader can tell null from "".
    return value ? "\"" + *value + "\"" : std::string("(leeg)");
}

} // namespace

std::vector<ColumnDifference> ChangedSinceRead(const ReadRow& asRead, const ReadRow& stored, const ReadRow& ours,
                                               const Encryptie* scrambler)
{
    std::vector<ColumnDifference> differences;
    for (const auto& [column, old] : asRead) {
        // Login bookkeeping and the id are never compared, so a login by the user between read and
        // save does not refuse the save.
        if (column == "aantal_logins" || column == "laatste_login" || column == "id") {
            continue;
        }
        const FieldValue* now = Find(stored, column);
        // A column the stored row does not carry cannot have changed as far as this check can
        // tell.
        if (!now) {
            continue;
        }
        // Passwords go through SameStoredPassword with the scrambler instead of a byte comparison,
        // following the header's rule on plain text.
        const bool same = column == "paswoord" ? SameStoredPassword(old, *now, scrambler) : old == *now;
        if (!same) {
            const FieldValue* mine = Find(ours, column);
            // When this save does not write the column, `ours` stays empty, which shows the same
            // as writing null.
            differences.push_back({column, old, *now, mine ? *mine : std::nullopt});
        }
    }
    return differences;
}

std::string ConflictText(std::int64_t id, const std::string& radionaam,
                         const std::vector<ColumnDifference>& differences)
{
    std::string text = "Gebruiker \"" + radionaam + "\" (id " + std::to_string(id)
        + ") is intussen door een ander gewijzigd. Verschillen (eerst gelezen / nu bewaard / uw wijziging):";
    for (const ColumnDifference& difference : differences) {
        text += "\n  " + difference.column + ": ";
        // The password values are deliberately left out of the message.
        if (difference.column == "paswoord") {
            text += "het paswoord is gewijzigd";
        } else {
            text += Shown(difference.old) + " / " + Shown(difference.theirs) + " / " + Shown(difference.ours);
        }
    }
    return text;
}

// The base is built first and the members follow, so ConflictText still sees `radionaam` and
// `differences` before they are moved from.
WriteConflict::WriteConflict(std::int64_t id, std::string radionaam, std::vector<ColumnDifference> differences,
                             ReadRow stored)
    : DatabaseError(Kind::Conflict, ConflictText(id, radionaam, differences))
    , m_id(id)
    , m_radionaam(std::move(radionaam))
    , m_differences(std::move(differences))
    , m_stored(std::move(stored))
{ }

NameTaken::NameTaken(std::int64_t id, std::string radionaam)
    : DatabaseError(Kind::Conflict, "Gebruiker " + std::to_string(id) + " heeft al de radionaam \"" + radionaam + "\".")
    , m_id(id)
    , m_radionaam(std::move(radionaam))
{ }

} // namespace gb
