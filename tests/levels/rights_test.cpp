/*
 * Tests the reading, writing, scrambling and logging of the access level rights. A RightsGrid
 * holds one value per right and level, where a right may be 0, 1 or 2; LeesLevel and
 * LeesLevelTekst fill it from ini text, and SchrijfLevel writes it back while keeping any other
 * content. OpenRights unscrambles the .sec file into the plain .ini in the database folder and
 * reads it. SaveRights writes the plain file, scrambles it and removes it, and SaveRightsLogged
 * also records what changed in the users database.
 */
#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/ini_component.h"
#include "levels/rights.h"
#include "support/file_calls.h"
#include "support/temp_folder.h"
#include "users/change_log.h"
#include "users/schema.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Indices into Rights, in the order the keys are written; the window test uses the same numbers,
// such as 3 for Interrupt and 9 for Pasw.
constexpr int Live = 0, Semi = 1, Alternative = 2, Interrupt = 3, JinglePad = 4, ManualLoad = 5, Shutdown = 6,
              AudioFrag = 7, Edit = 8, Pasw = 9;

// The plain file the saving sequence makes from nothing: four sections of ten keys in file order.
std::string FreshFile(const RightsGrid& grid)
{
    std::string text;
    for (int level = 0; level < LevelCount; ++level) {
        text += std::string("[") + Levels[level].section + "]\r\n";
        for (int right = 0; right < RightCount; ++right) {
            // Each cell is written as its number, so a greyed cell appears as 2.
            text += std::string(Rights[right].writeKey) + "=" + std::to_string(grid[right][level]) + "\r\n";
        }
    }
    return text;
}

TEST(LeesLevel, TakesOnlyZeroOneOrTwoAndReadsOnPastBadValues)
{
    IniComponent ini;
    RightsGrid grid {};
    grid[Semi][0] = 1; // a cell that a bad value leaves as it was
    LeesLevel(ini, GB_TEST_DATA "/userlevels_mixed.ini", grid);
    EXPECT_EQ(grid[Live][0], 1);
    EXPECT_EQ(grid[Semi][0], 1) << "\"x\" leaves the cell";
    EXPECT_EQ(grid[Alternative][0], 0) << "7 is no right";
    EXPECT_EQ(grid[Interrupt][0], 0) << "empty value";
    EXPECT_EQ(grid[JinglePad][0], 2);
    EXPECT_EQ(grid[ManualLoad][0], 0);
    EXPECT_EQ(grid[Shutdown][0], 0) << "1.5 is no whole number";
    EXPECT_EQ(grid[AudioFrag][0], 0);
    EXPECT_EQ(grid[Edit][0], 1);
    EXPECT_EQ(grid[Pasw][0], 1) << "read as pasw";
    EXPECT_EQ(grid[Live][1], 2) << "section and key in any case";
    EXPECT_EQ(grid[Semi][1], 0);
    for (int right = 0; right < RightCount; ++right) {
        EXPECT_EQ(grid[right][2], 0) << "no section DJ3";
        EXPECT_EQ(grid[right][3], 1);
    }
}

TEST(LeesLevelTekst, ReadsContentInMemoryAsLeesLevelReadsTheFile)
{
    IniComponent ini;
    RightsGrid fromFile {};
    fromFile[Semi][0] = 1;
    // Both grids start with the same preset cell, so both readers must skip bad values in the same
    // way.
    RightsGrid fromText = fromFile;
    LeesLevel(ini, GB_TEST_DATA "/userlevels_mixed.ini", fromFile);
    LeesLevelTekst(ReadFile(GB_TEST_DATA "/userlevels_mixed.ini"), fromText);
    EXPECT_EQ(fromText, fromFile);
    EXPECT_NE(fromText, RightsGrid {}) << "the fixture grants rights";
}

TEST(LeesLevel, MissingFileLeavesTheGrid)
{
    IniComponent ini;
    RightsGrid grid {};
    grid[Edit][2] = 1;
    // A file that does not exist raises no error and does not clear preset cells.
    LeesLevel(ini, "/nonexistent/userlevels.ini", grid);
    RightsGrid expected {};
    expected[Edit][2] = 1;
    EXPECT_EQ(grid, expected);
}

TEST(SchrijfLevel, NewFileHoldsFortyKeysInOrderOwnerOnly)
{
    TempFolder folder;
    RightsGrid grid {};
    grid[Pasw][0] = 1;
    grid[Live][3] = 2;
    IniComponent ini;
    SchrijfLevel(ini, folder.file("userlevels.ini"), grid);
    EXPECT_EQ(ReadFile(folder.file("userlevels.ini")), FreshFile(grid));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(folder.file("userlevels.ini").c_str(), &info), 0);
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SchrijfLevel, KeepsForeignSectionsKeysAndComments)
{
    TempFolder folder;
    const auto file = folder.file("userlevels.ini");
    std::filesystem::copy_file(GB_TEST_DATA "/userlevels_mixed.ini", file);
    IniComponent ini;
    RightsGrid grid {};
    LeesLevel(ini, file, grid);
    // Reading and then writing the same grid must keep comments, foreign sections and keys, and
    // the key case found in the file, such as LIVE and pasw.
    SchrijfLevel(ini, file, grid);
    const std::string written = ReadFile(file);
    for (const char* kept : {"; rights of the studio levels\r\n", "Colour=blue\r\n", "[Studio]\r\nName=Studio 1\r\n",
                             "LIVE=2\r\n", "JinglePad=2\r\n", "pasw=1\r\n", "Semi=0\r\n"}) {
        EXPECT_NE(written.find(kept), std::string::npos) << kept;
    }
    RightsGrid again {};
    LeesLevel(ini, file, again);
    // Read back, the rewritten file gives the same grid.
    EXPECT_EQ(again, grid);
}

class RightsFilesTest : public testing::Test
{
protected:
    TempFolder folder;
    IniComponent ini;
    // These initialisers use folder, which is declared first, so it exists when they run.
    std::string plain = PlainRightsFile(folder.path());
    std::string scrambled = ScrambledRightsFile(folder.path());
};

TEST_F(RightsFilesTest, FirstOpeningReadsNothingAndSavingLeavesOnlyTheScrambledFile)
{
    RightsGrid grid {};
    // Without any rights file the grid stays all zero and no plain file is made.
    OpenRights(ini, SysteemEncryptie(), folder.path(), grid);
    EXPECT_EQ(grid, RightsGrid {});
    EXPECT_FALSE(std::filesystem::exists(plain));
    grid[Interrupt][1] = 1;
    SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
    EXPECT_FALSE(std::filesystem::exists(plain));
    ASSERT_TRUE(std::filesystem::exists(scrambled));
    SysteemEncryptie().OntsleutelBestand(scrambled, folder.file("check.ini"));
    EXPECT_EQ(ReadFile(folder.file("check.ini")), FreshFile(grid));

    RightsGrid reopened {};
    OpenRights(ini, SysteemEncryptie(), folder.path(), reopened);
    EXPECT_EQ(reopened, grid);
    EXPECT_TRUE(std::filesystem::exists(plain)) << "the plain file exists while the window is open";
}

// The folder's own rights files are never written or removed through a link that leads out of the folder: with
// the scrambled file there, neither opening nor saving touches the file such a link points at.
TEST_F(RightsFilesTest, ALinkOutOfTheFolderIsNeitherWrittenNorRemoved)
{
    RightsGrid grid {};
    grid[Interrupt][1] = 1;
    SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
    const std::string scrambledBefore = ReadFile(scrambled);
    TempFolder elsewhere;
    const std::string target = elsewhere.file("doel");
    WriteFile(target, "van iemand anders\n");

    // The plain file a link: opening would write the plain rights there, saving would remove it.
    std::filesystem::create_symlink(target, plain);
    RightsGrid opened {};
    EXPECT_THROW(OpenRights(ini, SysteemEncryptie(), folder.path(), opened), FileError);
    EXPECT_THROW(SaveRights(ini, SysteemEncryptie(), folder.path(), grid), FileError);
    EXPECT_EQ(ReadFile(target), "van iemand anders\n");
    EXPECT_TRUE(std::filesystem::is_symlink(plain));
    EXPECT_EQ(ReadFile(scrambled), scrambledBefore);

    // The scrambled file a link: the save writes nothing, not even the plain file.
    std::filesystem::remove(plain);
    std::filesystem::remove(scrambled);
    std::filesystem::create_symlink(target, scrambled);
    EXPECT_THROW(SaveRights(ini, SysteemEncryptie(), folder.path(), grid), FileError);
    EXPECT_EQ(ReadFile(target), "van iemand anders\n");
    // No plain file shows that the save stopped before writing anything.
    EXPECT_FALSE(std::filesystem::exists(plain));
}

TEST_F(RightsFilesTest, ForeignEntriesSurviveInTheScrambledFile)
{
    WriteFile(plain, "[Studio]\r\nName=Studio 1\r\n[DJ1]\r\nExtra=5\r\n");
    // The scrambled file is made from a plain file holding only foreign entries, which opening and
    // saving must carry over.
    SysteemEncryptie().VersleutelBestand(plain, scrambled);
    RightsGrid grid {};
    OpenRights(ini, SysteemEncryptie(), folder.path(), grid);
    SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
    SysteemEncryptie().OntsleutelBestand(scrambled, folder.file("check.ini"));
    const std::string content = ReadFile(folder.file("check.ini"));
    EXPECT_NE(content.find("[Studio]\r\nName=Studio 1\r\n"), std::string::npos);
    EXPECT_NE(content.find("Extra=5\r\n"), std::string::npos);
}

TEST_F(RightsFilesTest, TamperedScrambledFileIsReportedAndLeftAlone)
{
    WriteFile(scrambled, "[DJ1]\r\nLive=1\r\n");
    RightsGrid grid {};
    // Plain text where scrambled rights belong raises ScrambleError; the grid, the file and the
    // folder stay as they were.
    EXPECT_THROW(OpenRights(ini, SysteemEncryptie(), folder.path(), grid), ScrambleError);
    EXPECT_EQ(grid, RightsGrid {});
    EXPECT_EQ(ReadFile(scrambled), "[DJ1]\r\nLive=1\r\n");
    EXPECT_FALSE(std::filesystem::exists(plain));
}

TEST_F(RightsFilesTest, FailedSaveKeepsTheOldScrambledFile)
{
    RightsGrid grid {};
    grid[Live][0] = 1;
    SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
    const std::string before = ReadFile(scrambled);
    std::filesystem::create_directory(plain); // the plain file cannot be written
    grid[Live][0] = 0;
    // The failing save must not touch the scrambled file made by the earlier save.
    EXPECT_THROW(SaveRights(ini, SysteemEncryptie(), folder.path(), grid), FileError);
    EXPECT_EQ(ReadFile(scrambled), before);
}

TEST_F(RightsFilesTest, ASaveWritesThePlainAndTheScrambledFileOnceEach)
{
    WriteFile(plain, "[Studio]\r\nName=Studio 1\r\n");
    RightsGrid grid {};
    grid[Edit][1] = 1;
    grid[Pasw][3] = 2;
    // Counting renames shows that the save put each of the two files in place once.
    const int before = test::RenameCount();
    SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
    EXPECT_EQ(test::RenameCount() - before, 2);
    SysteemEncryptie().OntsleutelBestand(scrambled, folder.file("check.ini"));
    // The foreign section from the plain file present before the save comes first, followed by the
    // four rights sections.
    EXPECT_EQ(ReadFile(folder.file("check.ini")), "[Studio]\r\nName=Studio 1\r\n" + FreshFile(grid));
}

TEST_F(RightsFilesTest, APlainFileThatCannotBeRemovedIsReportedAsSavedRights)
{
    RightsGrid grid {};
    grid[Semi][2] = 1;
    // Only removing the plain file fails, so the save ends in PlainRightsLeft, naming both files.
    test::FailUnlinkOf(plain, EACCES);
    try {
        SaveRights(ini, SysteemEncryptie(), folder.path(), grid);
        ADD_FAILURE() << "the left plain file must be reported";
    } catch (const PlainRightsLeft& error) {
        EXPECT_EQ(std::string(error.what()),
                  "De rechten zijn bewaard in \"" + scrambled + "\", maar het onversleutelde bestand \"" + plain
                      + "\" kan niet verwijderd worden: geen toegang (onvoldoende rechten). Verwijder het zelf.");
    }
    // Failing is stopped before reopening, which then shows that the rights were saved despite the
    // error.
    test::StopFailing();
    RightsGrid stored {};
    OpenRights(ini, SysteemEncryptie(), folder.path(), stored);
    EXPECT_EQ(stored, grid);
}

// A save of the rights records, per level that changed, each right that changed against the stored file, in the
// same save: a save that fails records nothing, a save without change records nothing, and a folder without users
// database saves its rights without a log.
TEST_F(RightsFilesTest, ASaveRecordsTheChangedRightsOfEachLevelOnlyWhenItSaves)
{
    const ChangeAuthor author {"gebruikersbeheer", "piet", "studio1"};
    RightsGrid grid {};
    grid[Live][0] = 1;
    // No users database exists yet, so this save stores the rights without logging.
    SaveRightsLogged(ini, SysteemEncryptie(), folder.path(), grid, author);
    EXPECT_TRUE(std::filesystem::exists(scrambled)) << "no users database: the rights are saved without a log";

    const std::string database = UsersDatabaseFile(folder.path());
    CreateUsersDatabase(database);
    grid[JinglePad][0] = 1;
    grid[Pasw][3] = 2;
    // Live at level 0 was saved before, so only JinglePad at DJ-1 and Pasw at BOSS differ from the
    // stored file.
    SaveRightsLogged(ini, SysteemEncryptie(), folder.path(), grid, author);
    // The repeated save changes nothing and so adds no log entry, which leaves two.
    SaveRightsLogged(ini, SysteemEncryptie(), folder.path(), grid, author);
    std::vector<LoggedChange> log = ReadChangeLog(database, {});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, "BOSS");
    EXPECT_EQ(DescribeColumns(log[0].columns), "Pasw: \"0\" -> \"2\"");
    EXPECT_EQ(log[1].level, "DJ-1");
    EXPECT_EQ(DescribeColumns(log[1].columns), "JinglePad: \"0\" -> \"1\"");
    // A rights change is logged without a user id.
    EXPECT_FALSE(log[0].userId);

    std::filesystem::create_directory(plain); // the plain file cannot be written
    grid[Live][0] = 0;
    // The failing save must not add a log entry.
    EXPECT_THROW(SaveRightsLogged(ini, SysteemEncryptie(), folder.path(), grid, author), FileError);
    EXPECT_EQ(ReadChangeLog(database, {}).size(), 2u);
}

} // namespace
} // namespace gb
