/*
 * Tests how the settings code finds, reads and writes users.ini and how it judges the database
 * folder. A table of cases drives LeesInstellingen over missing files, sections, keys and values.
 * The other tests pin down several things: the exact path joins of FileIn and SettingsFile, the
 * bytes BewaarDatabasePath writes, the messages of DatabaseFolderProblem, and how PlaceFiles and
 * CurrentFilePlaces choose between the program folder and the user's folders. Each test works in
 * its own TempFolder. The reading tests first call PlaceFilesBesideProgram so that
 * LeesInstellingen looks for users.ini in that folder.
 */
#include "components/ini_component.h"
#include "settings/settings.h"
#include "support/no_access.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace gb {
namespace {

using test::TempFolder;
using test::WriteFile;

// One row of the LeesInstellingen table: the test name, the bytes written to users.ini, and the
// DatabasePath expected after reading.
struct SettingsCase
{
    // Becomes the gtest parameter name through the lambda below, so it may hold only letters,
    // digits and underscores.
    const char* name;
    const char* fileContent; // nullptr: no settings file
    const char* expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture; TEST_P needs a TestWithParam class to attach the cases to.
class LeesInstellingenTest : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(LeesInstellingenTest, SetsDatabasePathAsStored)
{
    TempFolder folder;
    // A null pointer skips the write, so "no_file" reads from a folder with no users.ini at all,
    // which differs from a file that exists but holds nothing.
    if (GetParam().fileContent) {
        WriteFile(folder.file("users.ini"), GetParam().fileContent);
    }
    AppState state;
    PlaceFilesBesideProgram(state, folder.path());
    // A non-empty value is planted first so every case proves that reading replaces it. A reader
    // that left DatabasePath alone when nothing is found would keep "left over" and fail each case
    // that expects "".
    state.DatabasePath = "left over";
    IniComponent iniCon;
    LeesInstellingen(iniCon, state);
    EXPECT_EQ(state.DatabasePath, GetParam().expected);
    // The component is expected to point at users.ini in the folder even in the "no_file" case,
    // where the file does not exist.
    EXPECT_EQ(iniCon.IniFile(), folder.path() + "/users.ini");
}

// "blanks_kept" shows that section and key are matched without regard to case and that the value
// keeps its blanks at both ends. "trailing_separator_kept" shows that the path is not cleaned up.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeesInstellingenTest,
    testing::Values(SettingsCase {"no_file", nullptr, ""},
                    SettingsCase {"no_section", "[Other]\r\nDatabasepath=/x\r\n", ""},
                    SettingsCase {"no_key", "[Files]\r\nSomething=/x\r\n", ""},
                    SettingsCase {"empty_value", "[Files]\r\nDatabasepath=\r\n", ""},
                    SettingsCase {"plain", "[Files]\r\nDatabasepath=/srv/radio/data\r\n", "/srv/radio/data"},
                    SettingsCase {"trailing_separator_kept", "[Files]\r\nDatabasepath=/srv/data/\r\n", "/srv/data/"},
                    SettingsCase {"blanks_kept", "[files]\r\ndatabasepath= /srv/my data  \r\n", " /srv/my data  "}),
    [](const auto& info) { return std::string(info.param.name); });

// FileIn always inserts one "/" and never strips one already there. For example, "/srv/data/" with
// "users.mdb" gives "/srv/data//users.mdb", and an empty folder gives "/users.mdb". SettingsFile
// joins the same way, so "/" gives "//users.ini".
TEST(FileIn, JoinsWithOneSeparatorAndNoNormalisation)
{
    EXPECT_EQ(FileIn("/srv/data", "users.mdb"), "/srv/data/users.mdb");
    EXPECT_EQ(FileIn("/srv/data/", "users.mdb"), "/srv/data//users.mdb");
    EXPECT_EQ(FileIn("", "users.mdb"), "/users.mdb");
    EXPECT_EQ(SettingsFile("/"), "//users.ini");
}

TEST(BewaarDatabasePath, WritesTextUnchangedAndReadsBack)
{
    TempFolder folder;
    IniComponent iniCon;
    // The value with a blank at each end is written verbatim under one [Files] section with CRLF
    // line ends, and the next read returns it unchanged.
    BewaarDatabasePath(iniCon, folder.path(), " /srv/nieuw ");
    AppState state;
    PlaceFilesBesideProgram(state, folder.path());
    LeesInstellingen(iniCon, state);
    EXPECT_EQ(state.DatabasePath, " /srv/nieuw ");
    EXPECT_EQ(test::ReadFile(folder.file("users.ini")), "[Files]\r\nDatabasepath= /srv/nieuw \r\n");
}

TEST(DatabaseFolderProblem, NamesAnUnsetOrMissingFolder)
{
    TempFolder folder;
    // An existing folder yields no problem; an empty path and a missing folder each yield a
    // message, and the missing one names the path.
    EXPECT_EQ(DatabaseFolderProblem(folder.path()), std::nullopt);
    EXPECT_TRUE(DatabaseFolderProblem("")->starts_with("Er is geen databasemap ingesteld"));
    EXPECT_NE(DatabaseFolderProblem(folder.file("weg"))->find(folder.file("weg")), std::string::npos);
}

TEST(DatabaseFolderProblem, AFolderWithoutAccessIsNotCalledMissing)
{
    TempFolder folder;
    const std::string locked = folder.file("slot");
    // The data folder exists, but inside a folder that is then locked, so its existence can be
    // neither confirmed nor denied; the message must speak of access, not of absence.
    std::filesystem::create_directories(locked + "/data");
    const std::string problem
        = test::WithoutAccessTo(locked, [&] { return DatabaseFolderProblem(locked + "/data").value_or("geen"); });
    EXPECT_EQ(problem, "U hebt geen toegang tot de databasemap \"" + locked + "/data\".");
    // Outside the lock, a missing path and a plain file each get their own wording.
    EXPECT_EQ(DatabaseFolderProblem(folder.file("weg")), "De databasemap \"" + folder.file("weg") + "\" bestaat niet.");
    test::WriteFile(folder.file("bestand"), "");
    EXPECT_EQ(DatabaseFolderProblem(folder.file("bestand")),
              "De databasemap \"" + folder.file("bestand") + "\" is geen map.");
}

// A program that runs from a folder of its own keeps every file there; an installed one (without a users.ini, in a
// folder it may not write or without the reports) keeps them in the user's folders. The report definitions beside
// the program come first.
TEST(PlaceFiles, ChoosesTheProgramFolderOrTheUsersFolders)
{
    struct Case
    {
        const char* name;
        // writable says whether the program folder may be written; settingsBeside and
        // reportsBeside decide what is placed beside the program; installed is the expected
        // outcome, not an input.
        bool writable;
        bool settingsBeside;
        bool reportsBeside;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"build folder", true, false, true, false},
        {"portable folder with its settings", false, true, true, false},
        {"installed program", false, false, false, true},
        {"installed program run by root, who may write its folder", true, false, false, true},
        {"portable folder without its settings yet", true, false, true, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string program = folder.file("bin");
        std::filesystem::create_directory(program);
        if (c.settingsBeside) {
            WriteFile(program + "/users.ini", "[Files]\r\nDatabasepath=/srv\r\n");
        }
        if (c.reportsBeside) {
            std::filesystem::create_directory(program + "/rep");
        }
        // Fields in order: program folder, its write access, user config folder, user data folder,
        // installed report folder, system-wide settings file.
        const FilePlaces places {program,
                                 c.writable,
                                 folder.file("config"),
                                 folder.file("data"),
                                 folder.file("share/rep"),
                                 folder.file("etc/users.ini")};
        AppState state;
        PlaceFiles(state, places);
        EXPECT_EQ(state.ProgramFolder, program) << c.name;
        EXPECT_EQ(state.SettingsFolder, c.installed ? folder.file("config") : program) << c.name;
        EXPECT_EQ(state.DataFolder, c.installed ? folder.file("data") : program) << c.name;
        // Only an installed program gets a system-wide settings file; a portable one gets an empty
        // string.
        EXPECT_EQ(state.SystemSettingsFile, c.installed ? folder.file("etc/users.ini") : "") << c.name;
        // The report folder depends only on whether rep exists beside the program, whichever way
        // the other folders went.
        EXPECT_EQ(state.ReportFolder, c.reportsBeside ? program + "/rep" : folder.file("share/rep")) << c.name;
    }
}

// The system-wide file is the default until the operator saves a folder of his own, which then wins.
TEST(PlaceFiles, TheSystemSettingsAreReadUntilTheUserSavesHisOwn)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.file("etc"));
    WriteFile(folder.file("etc/users.ini"), "[Files]\r\nDatabasepath=/srv/studio\r\n");
    AppState state;
    // config/gebruikersbeheer is never created here, so the save below is expected to create it.
    PlaceFiles(state,
               {folder.file("bin"), false, folder.file("config/gebruikersbeheer"), folder.file("data"),
                folder.file("rep"), folder.file("etc/users.ini")});
    IniComponent iniCon;
    LeesInstellingen(iniCon, state);
    EXPECT_EQ(state.DatabasePath, "/srv/studio");

    BewaarDatabasePath(iniCon, state.SettingsFolder, "/srv/eigen");
    EXPECT_EQ(test::ReadFile(folder.file("config/gebruikersbeheer/users.ini")),
              "[Files]\r\nDatabasepath=/srv/eigen\r\n");
    // Saving the user's own value leaves the system-wide file byte for byte as it was.
    EXPECT_EQ(test::ReadFile(folder.file("etc/users.ini")), "[Files]\r\nDatabasepath=/srv/studio\r\n");
    // Read again, the user's file now wins over the system-wide one.
    LeesInstellingen(iniCon, state);
    EXPECT_EQ(state.DatabasePath, "/srv/eigen");
}

TEST(CurrentFilePlaces, FollowsTheXdgFolders)
{
    TempFolder folder;
    setenv("XDG_CONFIG_HOME", folder.file("cfg").c_str(), 1);
    // A relative XDG_DATA_HOME is ignored, so the data folder falls back to HOME/.local/share, as
    // the check below expects.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    // HOME points into the temp folder so that the fallback path is predictable.
    setenv("HOME", folder.path().c_str(), 1);
    const FilePlaces places = CurrentFilePlaces("/opt/x/bin");
    // Both XDG variables are cleared so that later tests do not inherit them; HOME stays set.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(places.userConfigFolder, folder.file("cfg/gebruikersbeheer"));
    EXPECT_EQ(places.userDataFolder, folder.file(".local/share/gebruikersbeheer"));
    // The installed report folder is taken from the parent of the program folder: "/opt/x/bin"
    // gives "/opt/x/share/gebruikersbeheer/rep". The system-wide file is a fixed path.
    EXPECT_EQ(places.installedReportFolder, "/opt/x/share/gebruikersbeheer/rep");
    EXPECT_EQ(places.systemSettingsFile, "/etc/gebruikersbeheer/users.ini");
}

} // namespace
} // namespace gb
