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

struct SettingsCase
{
    const char* name;
    const char* fileContent; // nullptr: no settings file
    const char* expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeesInstellingenTest : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(LeesInstellingenTest, SetsDatabasePathAsStored)
{
    TempFolder folder;
    if (GetParam().fileContent) {
        WriteFile(folder.file("users.ini"), GetParam().fileContent);
    }
    AppState state;
    state.ProgramFolder = folder.path();
    state.DatabasePath = "left over";
    IniComponent iniCon;
    LeesInstellingen(iniCon, state);
    EXPECT_EQ(state.DatabasePath, GetParam().expected);
    EXPECT_EQ(iniCon.IniFile(), folder.path() + "/users.ini");
}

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
    BewaarDatabasePath(iniCon, folder.path(), " /srv/nieuw ");
    AppState state;
    state.ProgramFolder = folder.path();
    LeesInstellingen(iniCon, state);
    EXPECT_EQ(state.DatabasePath, " /srv/nieuw ");
    EXPECT_EQ(test::ReadFile(folder.file("users.ini")), "[Files]\r\nDatabasepath= /srv/nieuw \r\n");
}

TEST(DatabaseFolderProblem, NamesAnUnsetOrMissingFolder)
{
    TempFolder folder;
    EXPECT_EQ(DatabaseFolderProblem(folder.path()), std::nullopt);
    EXPECT_TRUE(DatabaseFolderProblem("")->starts_with("Er is geen databasemap ingesteld"));
    EXPECT_NE(DatabaseFolderProblem(folder.file("weg"))->find(folder.file("weg")), std::string::npos);
}

TEST(DatabaseFolderProblem, AFolderWithoutAccessIsNotCalledMissing)
{
    TempFolder folder;
    const std::string locked = folder.file("slot");
    std::filesystem::create_directories(locked + "/data");
    const std::string problem
        = test::WithoutAccessTo(locked, [&] { return DatabaseFolderProblem(locked + "/data").value_or("geen"); });
    EXPECT_EQ(problem, "U hebt geen toegang tot de databasemap \"" + locked + "/data\".");
    EXPECT_EQ(DatabaseFolderProblem(folder.file("weg")), "De databasemap \"" + folder.file("weg") + "\" bestaat niet.");
    test::WriteFile(folder.file("bestand"), "");
    EXPECT_EQ(DatabaseFolderProblem(folder.file("bestand")),
              "De databasemap \"" + folder.file("bestand") + "\" is geen map.");
}

} // namespace
} // namespace gb
