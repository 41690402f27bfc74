#include "settings.h"

#include "components/file_error.h"
#include "components/ini_component.h"

#include <cerrno>

namespace gb {
namespace {
constexpr const char* SettingsSection = "Files";
constexpr const char* SettingsKey = "Databasepath";
} // namespace

std::string FileIn(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

std::optional<std::string> DatabaseFolderProblem(const std::string& databasePath)
{
    if (databasePath.empty()) {
        return "Er is geen databasemap ingesteld. Kies de map met de databasebestanden bij Instellingen en start "
               "het programma opnieuw.";
    }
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

std::string SettingsFile(const std::string& programFolder)
{
    return FileIn(programFolder, "users.ini");
}

void LeesInstellingen(IniComponent& iniCon, AppState& state)
{
    iniCon.IniFile(SettingsFile(state.ProgramFolder));
    iniCon.Section(SettingsSection);
    iniCon.Key(SettingsKey);
    state.DatabasePath = iniCon.Value();
}

std::optional<std::string> DatabasePathRefusal(const std::string& programFolder, const std::string& folder)
{
    if (ini::HasLineBreak(folder)) {
        return "De databasemap mag geen regeleinde bevatten. Er is niets bewaard in \"" + SettingsFile(programFolder)
            + "\".";
    }
    return std::nullopt;
}

void BewaarDatabasePath(IniComponent& iniCon, const std::string& programFolder, const std::string& folder)
{
    iniCon.IniFile(SettingsFile(programFolder));
    iniCon.Section(SettingsSection);
    iniCon.Key(SettingsKey);
    iniCon.Value(folder);
}

} // namespace gb
