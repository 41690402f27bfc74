#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gb {

class IniComponent;

// What the windows share during one run: the database folder read at start-up, the hand-over from the user
// list to the user editor, and the folder the program runs from.
struct AppState
{
    std::string ProgramFolder;
    std::string DatabasePath;
    std::int64_t GebruikerId = 0;
    bool NieuweGebruiker = false;
};

// folder + separator + name, with no other check or normalisation: an empty folder gives "/name", a folder
// that ends in a separator gives a doubled one.
std::string FileIn(const std::string& folder, const std::string& name);

// Why `databasePath` cannot hold the database files, as a sentence for the operator: no folder set, or no such
// folder. Nothing when it can.
std::optional<std::string> DatabaseFolderProblem(const std::string& databasePath);

// The settings file in the program folder.
std::string SettingsFile(const std::string& programFolder);

// Reads key "Databasepath" of section "Files" of the settings file through `iniCon` into
// state.DatabasePath, as it stands: no trimming, no default, no check that the folder exists.
void LeesInstellingen(IniComponent& iniCon, AppState& state);

// Why `folder` cannot be saved as the database folder in the settings file of `programFolder`, as a sentence
// for the operator (a line break in it would become lines of the file of their own), or nothing when it can.
std::optional<std::string> DatabasePathRefusal(const std::string& programFolder, const std::string& folder);

// Writes `folder` unchanged as the database folder through `iniCon`. Throws FileError when it cannot, and
// for a folder that DatabasePathRefusal refuses.
void BewaarDatabasePath(IniComponent& iniCon, const std::string& programFolder, const std::string& folder);

} // namespace gb
