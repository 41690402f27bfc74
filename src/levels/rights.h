#pragma once

#include "components/file_error.h"
#include "users/change_log.h"
#include "users/user_warnings.h"

#include <array>
#include <string>
#include <vector>

namespace gb {

class Encryptie;
class IniComponent;

// The rights are saved in the scrambled file, but the plain file could not be removed after it.
class PlainRightsLeft : public FileError
{
public:
    using FileError::FileError;
};

// The rights of the four access levels: ten rights each, every cell 0 (not allowed), 1 (allowed) or 2
// (greyed, only ever from the file).
inline constexpr int LevelCount = 4;
inline constexpr int RightCount = 10;
using RightsGrid = std::array<std::array<int, LevelCount>, RightCount>; // [right][level]

struct LevelInfo
{
    const char* header; // column header in the window
    const char* section; // section of the rights file
};

inline constexpr std::array<LevelInfo, LevelCount> Levels = {{
    {"DJ-1", "DJ1"},
    {"DJ-2", "DJ2"},
    {"DJ-3", "DJ3"},
    {"BOSS", "BOSS"},
}};

struct RightInfo
{
    const char* readKey;
    const char* writeKey;
    const char* array; // the check boxes of the right, one per level
    const char* caption; // the row caption in the window
    int screenRow; // the row in the window, counted from the top
};

// In the order in which the file is read and written.
inline constexpr std::array<RightInfo, RightCount> Rights = {{
    {"Live", "Live", "chkLive", "Volledige toegang tot de muziekdatabase", 1},
    {"Semi", "Semi", "chkSemi", "Live werking toestaan (live-assist)", 2},
    {"Alternative", "Alternative", "chkAlt", "Alternatieve keuze toestaan in live-assist", 3},
    {"Interrupt", "Interrupt", "chkInt", "Onderbreking automatische werking toestaan (PAUZE)", 4},
    {"JinglePad", "JinglePad", "chkPad", "Gebruik van jinglepads toestaan", 5},
    {"ManualLoad", "ManualLoad", "chkManPad", "Manueel laden van jingles toestaan", 6},
    {"Shutdown", "Shutdown", "chkStop", "Afsluiten van het programma", 10},
    {"AudioFrag", "AudioFrag", "chkAudioFrag", "Geluidsfragementen laden in livespelers toestaan", 7},
    {"Edit", "Edit", "chkEdit", "Aanpassingen doen in playlist", 8},
    {"pasw", "Pasw", "chkPasw", "Wijzigen van persoonlijk paswoord toestaan", 9},
}};

// The plain and the scrambled rights file in the database folder.
std::string PlainRightsFile(const std::string& databasePath);
std::string ScrambledRightsFile(const std::string& databasePath);

// Fills the grid from the plain file. Every value that is missing, empty, not a number or not 0, 1 or 2
// leaves its cell as it is; the other values are still read. Never fails.
void LeesLevel(IniComponent& iniLevel, const std::string& plainFile, RightsGrid& grid);

// Fills the grid from the content of a plain rights file held in memory, taking the values as LeesLevel does.
void LeesLevelTekst(const std::string& content, RightsGrid& grid);

// Writes all forty cells to the plain file, section by section and key by key, keeping every other entry of
// the file, with one atomic write. Throws FileError when the file cannot be written.
void SchrijfLevel(IniComponent& iniLevel, const std::string& plainFile, const RightsGrid& grid);

// The opening sequence: when the scrambled file exists, unscramble it to the plain file and read that. Throws
// ScrambleError when the scrambled file cannot be unscrambled, FileError when a file cannot be read or
// written; the grid is then left as it was.
void OpenRights(IniComponent& iniLevel, const Encryptie& scrambler, const std::string& databasePath, RightsGrid& grid);

// The saving sequence: write the plain file, scramble it to the scrambled file, delete the plain file. The
// scrambled file is replaced only once its new content is complete; a failure throws FileError (or
// ScrambleError) naming the file and leaves the old scrambled file as it was. When only the removal of the
// plain file fails, the new rights are saved and PlainRightsLeft says so.
void SaveRights(IniComponent& iniLevel, const Encryptie& scrambler, const std::string& databasePath,
                const RightsGrid& grid);

// The rights of each level that differ between two grids, as change-log entries (one per level that changed,
// the rights by their key in the file, old and new value).
std::vector<ChangeEntry> RightsChanges(const RightsGrid& before, const RightsGrid& after);

// The saving sequence, with the change of the rights (against what the scrambled file holds now) recorded by
// `author` in the change log of the users database in the same save: the entry is stored only when the rights
// are, and the rights are not saved when the entry cannot be. A folder without users database keeps no log.
void SaveRightsLogged(IniComponent& iniLevel, const Encryptie& scrambler, const std::string& databasePath,
                      const RightsGrid& grid, const ChangeAuthor& author);

// Reads which levels give a right from the scrambled rights file in `databasePath`, in memory only. A folder
// without a rights file gives no level a right (the login check then allows nobody); a file that cannot be read
// or unscrambled gives nothing.
LevelsWithRights ReadLevelsWithRights(const std::string& databasePath);

} // namespace gb
