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
    // Where the program keeps its files (see PlaceFiles): users.ini, the folder below which export/ is written, the
    // report definitions, and a read-only system-wide users.ini (empty when there is none to read).
    std::string SettingsFolder;
    std::string DataFolder;
    std::string ReportFolder;
    std::string SystemSettingsFile;
    std::string DatabasePath;
    std::int64_t GebruikerId = 0;
    bool NieuweGebruiker = false;
};

// What decides where the program keeps its files.
struct FilePlaces
{
    std::string programFolder;
    bool programFolderWritable = false;
    std::string userConfigFolder; // the per-user configuration folder of the program
    std::string userDataFolder; // the per-user data folder of the program
    std::string installedReportFolder; // the report definitions of an installed program
    std::string systemSettingsFile; // the read-only system-wide settings file
};

// The places of an installed program that runs from `programFolder`, as this machine gives them: the XDG
// configuration and data folders of the user (XDG_CONFIG_HOME, XDG_DATA_HOME, else below HOME), the installed data
// folder beside the program's own (bin/../share/gebruikersbeheer), and /etc/gebruikersbeheer/users.ini.
FilePlaces CurrentFilePlaces(const std::string& programFolder);

// Fills the folders of `state`. A program whose folder holds a users.ini, or may be written and holds the report
// definitions (rep/), keeps every file there, as a program that runs from a folder of its own (a build or portable
// folder); an installed one keeps users.ini in the user's configuration folder (with the system-wide file as the
// default to read), export/ in the user's data folder. The report definitions are those in rep/ beside the program
// when there is such a folder, else the installed ones.
void PlaceFiles(AppState& state, const FilePlaces& places);

// The folder of the running program (from /proc/self/exe, else from `argv0`).
std::string RunningProgramFolder(const char* argv0);

// Where the files of `state` are, as lines for the operator ("Instellingen: …"), for --help.
std::string FilePlacesText(const AppState& state);

// Every file beside the program in `programFolder`.
void PlaceFilesBesideProgram(AppState& state, const std::string& programFolder);

// folder + separator + name, with no other check or normalisation: an empty folder gives "/name", a folder
// that ends in a separator gives a doubled one.
std::string FileIn(const std::string& folder, const std::string& name);

// Why `databasePath` cannot hold the database files, as a sentence for the operator: no folder set, or no such
// folder. Nothing when it can.
std::optional<std::string> DatabaseFolderProblem(const std::string& databasePath);

// The settings file in the settings folder.
std::string SettingsFile(const std::string& settingsFolder);

// Reads key "Databasepath" of section "Files" of the settings file of state.SettingsFolder through `iniCon` into
// state.DatabasePath, as it stands: no trimming, no default, no check that the folder exists. While that file does
// not exist, the system-wide one (state.SystemSettingsFile) is read instead, when there is one.
void LeesInstellingen(IniComponent& iniCon, AppState& state);

// Why `folder` cannot be saved as the database folder in the settings file of `settingsFolder`, as a sentence
// for the operator (a line break in it would become lines of the file of their own), or nothing when it can.
std::optional<std::string> DatabasePathRefusal(const std::string& settingsFolder, const std::string& folder);

// Writes `folder` unchanged as the database folder through `iniCon` into the settings file of `settingsFolder`,
// making that folder when it is missing. Throws FileError when it cannot, and for a folder that
// DatabasePathRefusal refuses.
void BewaarDatabasePath(IniComponent& iniCon, const std::string& settingsFolder, const std::string& folder);

} // namespace gb
