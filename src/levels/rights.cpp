/*
 * Moves the rights of the four levels between a RightsGrid and the rights files of a database
 * folder. CellValue and FillGrid do all reading, and they change a cell only when its stored text
 * is 0, 1 or 2. LeesLevel takes the values from the plain file through an IniComponent, while
 * LeesLevelTekst takes them from text held in memory. Saving writes the plain file, scrambles it
 * into the scrambled file and then removes the plain one. SaveRightsLogged first compares the new
 * grid with the scrambled file's current content and records the differences in the users
 * database's change log around that save. ReadLevelsWithRights reads the scrambled file in memory
 * only and reduces the grid to one flag per level.
 */
#include "rights.h"

#include "components/atomic_file.h"
#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/ini_component.h"
#include "components/path_rule.h"
#include "settings/settings.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <sodium.h>
#include <vector>

namespace gb {
namespace {

// A stored cell value: a whole number 0, 1 or 2, blanks around it allowed.
std::optional<int> CellValue(const std::string& text)
{
    // Blanks and tabs are cut from both ends, so empty text or text made only of blanks has no
    // value.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts a minus sign but not a plus, so one leading plus is skipped here: " +2 "
    // gives 2, while "+-1" is read as -1 and then rejected by the range check.
    if (*begin == '+') {
        ++begin;
    }
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole trimmed text must be the number: "1x" stops before the end and "3" is out of
    // range, and both give no value.
    if (error != std::errc() || stop != end || value < 0 || value > 2) {
        return std::nullopt;
    }
    return value;
}

// Sets every cell whose stored value, `valueOf(section, key)`, is a valid one; leaves the others as they are.
template<typename ValueOf> void FillGrid(RightsGrid& grid, ValueOf valueOf)
{
    // Level is the outer loop and right the inner one. LeesLevelTekst hands out its values by
    // position alone, so it depends on this exact order.
    for (int level = 0; level < LevelCount; ++level) {
        for (int right = 0; right < RightCount; ++right) {
            if (const auto value = CellValue(valueOf(Levels[level].section, Rights[right].readKey))) {
                // The grid is indexed by right first, then by level.
                grid[right][level] = *value;
            }
        }
    }
}

} // namespace

std::string PlainRightsFile(const std::string& databasePath)
{
    return FileIn(databasePath, "userlevels.ini");
}

std::string ScrambledRightsFile(const std::string& databasePath)
{
    return FileIn(databasePath, "userlevels.sec");
}

void LeesLevel(IniComponent& iniLevel, const std::string& plainFile, RightsGrid& grid)
{
    iniLevel.IniFile(plainFile);
    // Each lookup sets the section and then the key on the shared component before asking for its
    // value, so these three calls must stay in this order.
    FillGrid(grid, [&iniLevel](const char* section, const char* key) {
        iniLevel.Section(section);
        iniLevel.Key(key);
        return iniLevel.Value();
    });
}

void LeesLevelTekst(const std::string& content, RightsGrid& grid)
{
    // Every cell's key, in the order in which FillGrid asks for them, looked up in one reading of the text.
    std::vector<std::pair<std::string_view, std::string_view>> keys;
    // These are the same nested loops as FillGrid, so value n belongs to the n-th call of the
    // lambda below, which takes the forty values one by one through next.
    for (int level = 0; level < LevelCount; ++level) {
        for (int right = 0; right < RightCount; ++right) {
            keys.emplace_back(Levels[level].section, Rights[right].readKey);
        }
    }
    const std::vector<std::string> values = ini::ReadEach(content, keys);
    std::size_t next = 0;
    FillGrid(grid, [&values, &next](const char*, const char*) { return values[next++]; });
}

void SchrijfLevel(IniComponent& iniLevel, const std::string& plainFile, const RightsGrid& grid)
{
    std::vector<IniEntry> entries;
    for (int level = 0; level < LevelCount; ++level) {
        for (int right = 0; right < RightCount; ++right) {
            // Cells are written under writeKey, which can differ from the readKey used for
            // reading. For example, the last right is read as "pasw" and written as "Pasw".
            entries.push_back({Levels[level].section, Rights[right].writeKey, std::to_string(grid[right][level])});
        }
    }
    // This is set before the file is named and written.
    iniLevel.SetOwnerOnly(true);
    iniLevel.IniFile(plainFile);
    iniLevel.Values(entries);
}

void OpenRights(IniComponent& iniLevel, const Encryptie& scrambler, const std::string& databasePath, RightsGrid& grid)
{
    const std::string scrambled = ScrambledRightsFile(databasePath);
    // Without a scrambled file nothing is unscrambled, and the grid keeps what it held.
    if (!BestandBestaat(scrambled)) {
        return;
    }
    const std::string plain = PlainRightsFile(databasePath);
    // The database folder's own files are never written through a link that leads out of the folder.
    WriteTarget(plain, LinkScope::SameFolder);
    scrambler.OntsleutelBestand(scrambled, plain, "");
    LeesLevel(iniLevel, plain, grid);
}

void SaveRights(IniComponent& iniLevel, const Encryptie& scrambler, const std::string& databasePath,
                const RightsGrid& grid)
{
    const std::string plain = PlainRightsFile(databasePath);
    const std::string scrambled = ScrambledRightsFile(databasePath);
    // Both targets are checked before anything is written, so a refused link stops the save before
    // a plain file exists.
    WriteTarget(plain, LinkScope::SameFolder);
    WriteTarget(scrambled, LinkScope::SameFolder);
    // The plain file must be complete before it is scrambled, and it is removed only after the
    // scrambled file is written.
    SchrijfLevel(iniLevel, plain, grid);
    scrambler.VersleutelBestand(plain, scrambled, "");
    // A nonzero result is the reason the removal failed. Because the scrambled file already holds
    // the new rights, the exception reports a save that succeeded but left the plain file behind.
    if (const int error = RemoveFile(plain, LinkScope::SameFolder)) {
        throw PlainRightsLeft("De rechten zijn bewaard in \"" + scrambled + "\", maar het onversleutelde bestand \""
                              + plain + "\" kan niet verwijderd worden: " + ReasonText(error)
                              + ". Verwijder het zelf.");
    }
}

std::vector<ChangeEntry> RightsChanges(const RightsGrid& before, const RightsGrid& after)
{
    std::vector<ChangeEntry> entries;
    for (int level = 0; level < LevelCount; ++level) {
        // Each level gets one candidate entry, kept only when some right of it changed. Example:
        // if only Edit of DJ-2 goes from 0 to 1, the result is a single entry "DJ-2" with one
        // column Edit, "0", "1".
        ChangeEntry entry;
        entry.action = ChangeAction::Changed;
        entry.level = Levels[level].header;
        for (int right = 0; right < RightCount; ++right) {
            if (before[right][level] != after[right][level]) {
                entry.columns.push_back({Rights[right].writeKey, std::to_string(before[right][level]),
                                         std::to_string(after[right][level])});
            }
        }
        if (!entry.columns.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

void SaveRightsLogged(IniComponent& iniLevel, const Encryptie& scrambler, const std::string& databasePath,
                      const RightsGrid& grid, const ChangeAuthor& author)
{
    // The grid starts as all zeros, so without a scrambled file every cell of the new grid that is
    // 1 or 2 counts as a change.
    RightsGrid before {};
    const std::string scrambled = ScrambledRightsFile(databasePath);
    if (BestandBestaat(scrambled)) {
        try {
            // The file is unscrambled into memory only, and that text is wiped as soon as it has
            // been read.
            std::string plain = scrambler.OntsleutelInhoud(scrambled);
            LeesLevelTekst(plain, before);
            sodium_memzero(plain.data(), plain.size());
        } catch (const std::exception&) {
            before = {}; // rights that cannot be read count as none: the save replaces them all
        }
    }
    const std::vector<ChangeEntry> entries = RightsChanges(before, grid);
    const std::string database = UsersDatabaseFile(databasePath);
    // When nothing changed, or there is no users database, the rights are saved without any log
    // entry.
    if (entries.empty() || !UsersDatabaseThere(database)) {
        SaveRights(iniLevel, scrambler, databasePath, grid);
        return;
    }
    RecordSource users;
    users.DatabaseName(database);
    users.LogChanges(author, nullptr);
    // The rights are saved while the log's transaction is open; a plain file left behind does not undo them.
    std::optional<PlainRightsLeft> left;
    // PlainRightsLeft is caught inside the callback, so the callback returns normally and the log
    // entry stays with the saved rights. Any other failure of SaveRights leaves the callback by
    // throwing.
    users.RecordAlongside(entries, [&] {
        try {
            SaveRights(iniLevel, scrambler, databasePath, grid);
        } catch (const PlainRightsLeft& error) {
            left = error;
        }
    });
    // The leftover plain file is reported only after the log's transaction has finished.
    if (left) {
        throw *left;
    }
}

LevelsWithRights ReadLevelsWithRights(const std::string& databasePath)
{
    const std::string file = ScrambledRightsFile(databasePath);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // If checking for the file fails, the result is empty, the same as an unreadable file. A
        // file that is surely absent gives four false flags instead.
        return error ? LevelsWithRights {} : LevelsWithRights {std::array<bool, 4> {}};
    }
    std::string content;
    try {
        content = SysteemEncryptie().OntsleutelInhoud(file);
    } catch (const std::exception&) {
        // A file that cannot be unscrambled gives no result at all, not four false flags.
        return std::nullopt;
    }
    RightsGrid grid {};
    LeesLevelTekst(content, grid);
    sodium_memzero(content.data(), content.size());
    std::array<bool, 4> result {};
    for (int level = 0; level < LevelCount; ++level) {
        for (int right = 0; right < RightCount; ++right) {
            // Only the value 1 gives a level a right; 0 and greyed 2 do not. For example, a level
            // whose ten cells are all 2 gets false.
            result[static_cast<std::size_t>(level)]
                = result[static_cast<std::size_t>(level)] || grid[right][level] == 1;
        }
    }
    return result;
}

} // namespace gb
