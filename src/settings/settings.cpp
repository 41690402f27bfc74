/*
 * Decides where the program keeps its settings, exports and report definitions, and reads and
 * saves the database folder setting. CurrentFilePlaces collects the candidate places from the
 * environment and the program folder, and PlaceFiles chooses between the program's own folder and
 * the per-user folders, storing the choice in AppState. LeesInstellingen and BewaarDatabasePath
 * then use that settings folder through IniComponent, selecting file, section and key before
 * reading or writing the value. The remaining functions build paths and sentences for the
 * operator.
 */
#include "settings.h"

#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/ini_component.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace gb {
namespace {
constexpr const char* SettingsSection = "Files";
constexpr const char* SettingsKey = "Databasepath";
constexpr const char* ProgramName = "gebruikersbeheer";

// An XDG base folder: the variable when it holds an absolute path, else the default below HOME.
std::string XdgFolder(const char* variable, const char* belowHome)
{
    const char* value = std::getenv(variable);
    // A relative value is ignored: XDG_CONFIG_HOME=cfg falls back to HOME/.config.
    if (value && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // Without HOME the result is "/.config" or "/.local/share".
    return std::string(home ? home : "") + "/" + belowHome;
}
} // namespace

FilePlaces CurrentFilePlaces(const std::string& programFolder)
{
    FilePlaces places;
    places.programFolder = programFolder;
    // access() checks with the real user and group ids.
    places.programFolderWritable = access(programFolder.c_str(), W_OK) == 0;
    places.userConfigFolder = FileIn(XdgFolder("XDG_CONFIG_HOME", ".config"), ProgramName);
    places.userDataFolder = FileIn(XdgFolder("XDG_DATA_HOME", ".local/share"), ProgramName);
    places.installedReportFolder
        = (std::filesystem::path(programFolder) / GB_INSTALLED_REPORT_FOLDER).lexically_normal().string();
    places.systemSettingsFile = "/etc/gebruikersbeheer/users.ini";
    return places;
}

void PlaceFiles(AppState& state, const FilePlaces& places)
{
    state.ProgramFolder = places.programFolder;
    const std::string besideProgram = FileIn(places.programFolder, "rep");
    std::error_code error;
    // The error_code overload makes an unreadable path count as "no folder" instead of throwing.
    const bool reportsBeside = std::filesystem::is_directory(besideProgram, error);
    state.ReportFolder = reportsBeside ? besideProgram : places.installedReportFolder;
    // A folder the program may write is its own only when the reports are beside it too: /usr/bin is writable for
    // root, and must not receive a users.ini or an export.
    if (BestandBestaat(SettingsFile(places.programFolder)) || (places.programFolderWritable && reportsBeside)) {
        state.SettingsFolder = places.programFolder;
        state.DataFolder = places.programFolder;
        // Cleared so that LeesInstellingen never falls back to the system-wide file for a program
        // that keeps its own files.
        state.SystemSettingsFile.clear();
    } else {
        state.SettingsFolder = places.userConfigFolder;
        state.DataFolder = places.userDataFolder;
        state.SystemSettingsFile = places.systemSettingsFile;
    }
}

std::string RunningProgramFolder(const char* argv0)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // When /proc/self/exe cannot be read, argv0 is resolved against the current folder. If that
    // fails too, the path is empty and so is the folder returned.
    const auto program = error ? std::filesystem::absolute(argv0, error) : self;
    return program.parent_path().string();
}

std::string FilePlacesText(const AppState& state)
{
    // The labels are padded so the paths line up in one column.
    std::string text = "  instellingen  " + SettingsFile(state.SettingsFolder) + "\n";
    if (!state.SystemSettingsFile.empty()) {
        text += "  standaard     " + state.SystemSettingsFile + " (zolang er geen eigen instellingen zijn)\n";
    }
    return text + "  export        " + FileIn(state.DataFolder, "export") + "\n  rapporten     " + state.ReportFolder
        + "\n";
}

void PlaceFilesBesideProgram(AppState& state, const std::string& programFolder)
{
    state.ProgramFolder = programFolder;
    state.SettingsFolder = programFolder;
    state.DataFolder = programFolder;
    // rep/ is used here whether or not it exists.
    state.ReportFolder = FileIn(programFolder, "rep");
    state.SystemSettingsFile.clear();
}

std::string FileIn(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

std::optional<std::string> DatabaseFolderProblem(const std::string& databasePath)
{
    // An empty path is reported before FolderError is asked about it.
    if (databasePath.empty()) {
        return "Er is geen databasemap ingesteld. Kies de map met de databasebestanden bij Instellingen en start "
               "het programma opnieuw.";
    }
    // FolderError gives 0 for a usable folder, or an errno value that picks the sentence.
    switch (const int error = FolderError(databasePath)) {
        case 0:
            return std::nullopt;
        case ENOENT:
            return "De databasemap \"" + databasePath + "\" bestaat niet.";
        case EACCES:
        case EPERM:
            return "U hebt geen toegang tot de databasemap \"" + databasePath + "\".";
        case ENOTDIR:
            return "De databasemap \"" + databasePath + "\" is geen map.";
        default:
            return "De databasemap \"" + databasePath + "\" kan niet gebruikt worden: " + ReasonText(error) + ".";
    }
}

std::string SettingsFile(const std::string& settingsFolder)
{
    return FileIn(settingsFolder, "users.ini");
}

void LeesInstellingen(IniComponent& iniCon, AppState& state)
{
    const std::string own = SettingsFile(state.SettingsFolder);
    // The system-wide file is read only while the user's own file is missing. Once
    // BewaarDatabasePath has written it, the own file is read.
    const bool system
        = !BestandBestaat(own) && !state.SystemSettingsFile.empty() && BestandBestaat(state.SystemSettingsFile);
    // Value reads the key selected by the IniFile, Section and Key calls before it, so this order
    // must be kept.
    iniCon.IniFile(system ? state.SystemSettingsFile : own);
    iniCon.Section(SettingsSection);
    iniCon.Key(SettingsKey);
    state.DatabasePath = iniCon.Value();
}

std::optional<std::string> DatabasePathRefusal(const std::string& settingsFolder, const std::string& folder)
{
    if (ini::HasLineBreak(folder)) {
        return "De databasemap mag geen regeleinde bevatten. Er is niets bewaard in \"" + SettingsFile(settingsFolder)
            + "\".";
    }
    return std::nullopt;
}

void BewaarDatabasePath(IniComponent& iniCon, const std::string& settingsFolder, const std::string& folder)
{
    if (const auto refusal = DatabasePathRefusal(settingsFolder, folder)) {
        // The refusal sentence becomes the message of the FileError.
        throw FileError(*refusal);
    }
    std::error_code error;
    // The existence check comes first because create_directories also returns false when it has
    // nothing to create.
    if (!MapBestaat(settingsFolder) && !std::filesystem::create_directories(settingsFolder, error)) {
        ThrowFileError("Kan de map niet maken", settingsFolder, error.value());
    }
    // Always writes the user's own file, never the system-wide one, even when that was the file
    // read.
    iniCon.IniFile(SettingsFile(settingsFolder));
    iniCon.Section(SettingsSection);
    iniCon.Key(SettingsKey);
    iniCon.Value(folder);
}

} // namespace gb
