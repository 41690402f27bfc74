/*
 * Tests the user export: one semicolon-separated, CR LF-ended line per user, in id order, written
 * in Windows-1252 to the file that ExportFile names under a program folder, and removed again when
 * the table is empty. ExportFixture stores three users in a database in one temporary folder and
 * exports into another. Each test reads the fixture through Users(). ExportTest runs each case on
 * every engine from test::Engines. ExportPathTest checks on SQLite what the export does when a
 * plain file, a link or a FIFO already sits at its path. The last tests pin down SchrijfExport's
 * joining and ToWindows1252's mapping on their own.
 */
#include "components/encryptie.h"
#include "components/file_error.h"
#include "editor/schedule.h"
#include "setup/user_export.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;

// A users database with three users in a data folder, on SQLite unless the suite runs on each engine.
class ExportFixture : public testing::Test
{
protected:
    // Virtual so that ExportTest can return its parameter. SetUp asks for the engine, so the
    // fixture on its own and ExportPathTest run on SQLite.
    virtual db::Engine Engine() const { return db::Engine::SQLite; }

    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(Engine());
        // Must run before any Exec, since Exec dereferences `engine`. The database goes in `data`,
        // away from the export folder under `program`.
        engine = std::make_unique<test::EngineDatabase>(Engine(), data.path());
        // The rows go in as 5 then 2, and 9 follows, so the id order 2, 5, 9 that the export must
        // keep is not the order of insertion. Id 5 fills every column, its password scrambled with
        // Versleutel so the export has to unscramble it back to "geheim". Id 2 leaves most columns
        // Null and has a radio name of blanks only.
        Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
             "funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo) VALUES "
             "(5, 'Aa', 'Bb', 'Aa Bb', '-', '-', '-', '-', '-', '-', '-', 'een; twee', '"
             + SysteemEncryptie().Versleutel("geheim") + "', 'DJ-1', '" + Monday + "', NULL, '', '101', NULL, '"
             + std::string(24, '1') + "', '" + std::string(ClosedDay)
             + "'), "
               "(2, 'Émile', 'Ł', '  ', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
               "NULL, '000000000000000011110000', NULL, NULL)");
        // Only id and first name are given. The euro sign in the name shows how a character
        // outside ASCII is encoded.
        Exec("INSERT INTO Users (id, voornaam) VALUES (9, '€uro')");
    }

    // Runs raw SQL on the fixture's engine.
    void Exec(const std::string& sql) const { engine->Exec(sql); }

    // Each call points the same member source at the fixture database and refreshes it, so it
    // reads the table as it stands at that moment. It returns a reference to the fixture's member,
    // so a test can keep it while rows change behind it.
    RecordSource& Users()
    {
        source.DatabaseName(database);
        source.Statement(sql::ById);
        source.Refresh();
        return source;
    }

    // Twenty-four characters of "0" or "1", stored in the "ma" column of id 5 and expected back
    // unchanged in the file.
    const std::string Monday = "000000001111111111000000";
    // Members are built in declaration order: `data` and `program` must come before `database` and
    // `exported`, which are computed from their paths.
    TempFolder data;
    TempFolder program;
    std::string database = data.file("users.mdb");
    // The path the export writes, under the program folder and not beside the database.
    std::string exported = ExportFile(program.path());
    RecordSource source;
    // Made in SetUp, after the skip check, not when the fixture is constructed.
    std::unique_ptr<test::EngineDatabase> engine;
};

// The same bytes on each engine.
class ExportTest : public ExportFixture, public testing::WithParamInterface<db::Engine>
{
protected:
    // The engine comes from the suite parameter, so every TEST_P of ExportTest runs once per
    // engine.
    db::Engine Engine() const override { return GetParam(); }
};

// Each instance is named after its engine instead of a parameter index.
INSTANTIATE_TEST_SUITE_P(Engines, ExportTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

TEST_P(ExportTest, OneCrLfLinePerUserInIdOrderWithPlaceholders)
{
    // Users() is refreshed before the export; an unreadable password or a file failure would throw
    // instead of returning a result.
    ASSERT_EQ(ExportUsers(Users(), SysteemEncryptie(), program.path()), ExportResult::Written);
    const std::string closed(ClosedDay);
    // Expected bytes for ids 2, 5 and 9 in that order. In the id 2 line, "Émile" takes one byte
    // per character, and "Ł", which Windows-1252 lacks, becomes "?".
    const std::string expected =
        // id 2: blanks for Null text, a blank-only radio name unchanged, 24 zeros for Null days
        "\xC9mile;?;  ; ; ; ; ; ; ; ; ; ; ;" + closed + ";" + closed + ";" + closed + ";" + closed
        + ";000000000000000011110000;" + closed + ";" + closed
        + "\r\n"
        // id 5: "-" kept, the remark's ";" unescaped, the password in plain text, days as stored
        + "Aa;Bb;Aa Bb;-;-;-;-;-;-;-;een; twee;geheim;DJ-1;" + Monday + ";" + closed + ";" + closed + ";101;" + closed
        + ";" + std::string(24, '1') + ";" + closed
        + "\r\n"
        // id 9: the euro sign is byte 0x80 in Windows-1252
        + "\x80uro; ; ; ; ; ; ; ; ; ; ; ; ;" + closed + ";" + closed + ";" + closed + ";" + closed + ";" + closed + ";"
        + closed + ";" + closed + "\r\n";
    EXPECT_EQ(ReadFile(exported), expected);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(exported.c_str(), &info), 0);
    // The file holds plain-text passwords, and the test requires it to be readable and writable by
    // its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The second run must replace the first file, not append to it.
TEST_P(ExportTest, RunningItTwiceGivesTheSameBytes)
{
    ExportUsers(Users(), SysteemEncryptie(), program.path());
    const std::string first = ReadFile(exported);
    ExportUsers(Users(), SysteemEncryptie(), program.path());
    EXPECT_EQ(ReadFile(exported), first);
}

TEST_P(ExportTest, EmptyTableLeavesNoFileEvenWhenOneExisted)
{
    // A first export is needed so that there is an earlier file for the empty table to remove.
    ExportUsers(Users(), SysteemEncryptie(), program.path());
    ASSERT_TRUE(std::filesystem::exists(exported));
    Exec("DELETE FROM Users");
    EXPECT_EQ(ExportUsers(Users(), SysteemEncryptie(), program.path()), ExportResult::EmptyTable);
    EXPECT_FALSE(std::filesystem::exists(exported));
}

// 'v1:kapot' cannot be unscrambled. The radio name is set so the error can be checked to name the
// user by radio name and id.
TEST_P(ExportTest, UnreadablePasswordStopsTheExportNamingTheUser)
{
    Exec("UPDATE Users SET paswoord = 'v1:kapot' WHERE id = 9");
    Exec("UPDATE Users SET radionaam = 'Euro' WHERE id = 9");
    try {
        ExportUsers(Users(), SysteemEncryptie(), program.path());
        FAIL() << "the export must stop";
    } catch (const ScrambleError& error) {
        EXPECT_NE(std::string(error.what()).find("\"Euro\" (id 9)"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(exported));
    // After the failure only the lock file may remain in the export folder: no partial export and
    // no temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(ExportFolder(program.path()))) {
        EXPECT_EQ(entry.path().filename(), ".users.exp.lock") << "no temporary file is left";
    }
}

// The settings window's source was refreshed when it opened; users come and go in other windows and programs
// while it stays open. The export writes the users that exist when it runs, and never a line for one that went.
TEST_P(ExportTest, WritesTheUsersThatExistWhenItRuns)
{
    // The source is refreshed here, before the insert and the delete, and then kept as it is for
    // both exports.
    RecordSource& users = Users();
    Exec("INSERT INTO Users (id, voornaam) VALUES (20, 'Later')");
    Exec("DELETE FROM Users WHERE id = 5");
    ASSERT_EQ(ExportUsers(users, SysteemEncryptie(), program.path()), ExportResult::Written);
    const std::string file = ReadFile(exported);
    EXPECT_NE(file.find("Later"), std::string::npos);
    EXPECT_EQ(file.find("Aa;Bb"), std::string::npos);
    // Three lines, for ids 2, 9 and 20.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);

    Exec("DELETE FROM Users");
    // The same source, now over an empty table, must still see the table empty and remove the file
    // written just before.
    EXPECT_EQ(ExportUsers(users, SysteemEncryptie(), program.path()), ExportResult::EmptyTable);
    EXPECT_FALSE(std::filesystem::exists(exported));
}

// One row of the path table: what stands at the export's path, whether the export may write, and
// which file to check.
struct ExportPathCase
{
    // Shown in failure output and, with blanks turned into underscores, in the test name.
    const char* name;
    // Puts something at the export's path (in `folder`, the export folder), with `elsewhere` beside it.
    std::function<void(const std::string& path, const std::string& folder, const std::string& elsewhere)> make;
    bool written; // the export writes (through a link, where it points); else it is refused
    const char* target; // "folder/NAME" or "elsewhere/NAME": the file the export lands on, or that must stay
};

// Lets gtest print the case by its name instead of dumping the std::function's bytes.
void PrintTo(const ExportPathCase& c, std::ostream* os)
{
    *os << c.name;
}

// About the export file only: on SQLite.
class ExportPathTest : public ExportFixture, public testing::WithParamInterface<ExportPathCase>
{
};

// The export's own file is never written or removed through a link that leads out of its folder, and what is no
// file is never replaced; an empty table removes an earlier export, but a link of its name only, never the file
// the link points at.
TEST_P(ExportPathTest, WritesOnlyWhereTheRuleAllowsAndRemovesNoLinkTarget)
{
    // All cases share one plan: build the folder, let the case place something at the path, then
    // either expect a refusal or a write followed by an empty-table export.
    const auto& c = GetParam();
    const std::string folder = ExportFolder(program.path());
    std::filesystem::create_directory(folder);
    c.make(exported, folder, data.path());
    // The prefixes are skipped by length: "folder/" has 7 characters and "elsewhere/" has 10. For
    // example, "elsewhere/elders.exp" becomes data.file("elders.exp").
    const std::string target
        = std::string_view(c.target).starts_with("folder/") ? folder + "/" + (c.target + 7) : data.file(c.target + 10);
    const bool existed = std::filesystem::exists(target);
    // Only a regular file has content to compare; a FIFO is only checked to still exist.
    const std::string before = existed && std::filesystem::is_regular_file(target) ? ReadFile(target) : "";
    // A refused case must throw FileError and leave the target exactly as it was, both whether it
    // exists and what it holds.
    if (!c.written) {
        EXPECT_THROW(ExportUsers(Users(), SysteemEncryptie(), program.path()), FileError);
        EXPECT_EQ(std::filesystem::exists(target), existed);
        if (existed && std::filesystem::is_regular_file(target)) {
            EXPECT_EQ(ReadFile(target), before);
        }
        return;
    }
    ASSERT_EQ(ExportUsers(Users(), SysteemEncryptie(), program.path()), ExportResult::Written);
    // id 2 is the lowest id, so its name opens the file wherever it landed.
    EXPECT_TRUE(ReadFile(target).starts_with("\xC9mile;"));
    // Read before the second export, since that export may remove the link.
    const bool linked = std::filesystem::is_symlink(exported);
    Exec("DELETE FROM Users");
    EXPECT_EQ(ExportUsers(Users(), SysteemEncryptie(), program.path()), ExportResult::EmptyTable);
    // symlink_status does not follow a link, so a link left dangling would still count as
    // existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(exported))) << "no export is left";
    // For the plain file the target is the export itself and must be gone. For the link in its
    // folder, the file it points at must stay.
    EXPECT_EQ(std::filesystem::exists(target), linked) << "a link's target is never removed";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExportPathTest,
    testing::Values(ExportPathCase {"plain file",
                                    [](const std::string& path, const std::string&, const std::string&) {
                                        // An earlier export with other content, which the new
                                        // export replaces.
                                        test::WriteFile(path, "oud");
                                    },
                                    true, "folder/users.exp"},
                    ExportPathCase {"link in its folder",
                                    [](const std::string& path, const std::string&, const std::string&) {
                                        // A relative target resolves inside the export folder and
                                        // does not exist yet, so the export creates it through the
                                        // link.
                                        std::filesystem::create_symlink("echt.exp", path);
                                    },
                                    true, "folder/echt.exp"},
                    ExportPathCase {"link out of its folder",
                                    [](const std::string& path, const std::string&, const std::string& elsewhere) {
                                        // A file in the data folder that the export must neither
                                        // write through the link nor remove.
                                        test::WriteFile(elsewhere + "/elders.exp", "van iemand anders");
                                        std::filesystem::create_symlink(elsewhere + "/elders.exp", path);
                                    },
                                    false, "elsewhere/elders.exp"},
                    ExportPathCase {"FIFO",
                                    [](const std::string& path, const std::string&, const std::string&) {
                                        ::mkfifo(path.c_str(), 0600);
                                    },
                                    false, "folder/users.exp"}),
    [](const testing::TestParamInfo<ExportPathCase>& info) {
        // Gtest test names cannot contain blanks.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Here the table is empty, so the export takes the path that removes an earlier file. A FIFO must
// not be removed there either.
TEST_P(ExportTest, AFifoStaysAFifoAndAnEmptyTableLeavesIt)
{
    std::filesystem::create_directory(ExportFolder(program.path()));
    ASSERT_EQ(::mkfifo(exported.c_str(), 0600), 0);
    Exec("DELETE FROM Users");
    // ExportUsersTo takes the file's full path instead of the program folder.
    EXPECT_THROW(ExportUsersTo(Users(), SysteemEncryptie(), exported), FileError);
    struct stat info
    {
    };
    // lstat describes the entry itself and does not open the FIFO, which would block without a
    // writer.
    ASSERT_EQ(::lstat(exported.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A user whose password cannot be unscrambled stops the export: the earlier export stays, whole.
TEST_P(ExportTest, AFailedExportLeavesTheEarlierFileWhole)
{
    // A first good export gives the earlier bytes that the failed export must leave as they are.
    ASSERT_EQ(ExportUsers(Users(), SysteemEncryptie(), program.path()), ExportResult::Written);
    const std::string earlier = ReadFile(exported);
    Exec("UPDATE Users SET paswoord = 'v1:kapot' WHERE id = 5");
    EXPECT_THROW(ExportUsers(Users(), SysteemEncryptie(), program.path()), ScrambleError);
    EXPECT_EQ(ReadFile(exported), earlier);
}

// SchrijfExport appends to the string it is given and escapes nothing, so a field with ";" and
// blanks goes in as it stands.
TEST(SchrijfExport, JoinsTwentyFieldsUnchangedWithCrLf)
{
    ExportFields fields;
    for (int i = 0; i < ExportFieldCount; ++i) {
        fields[i] = std::to_string(i);
    }
    fields[3] = " a;b ";
    // Starting from a non-empty string shows that the line is appended, not assigned.
    std::string file = "earlier\r\n";
    SchrijfExport(fields, file);
    EXPECT_EQ(file, "earlier\r\n0;1;2; a;b ;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19\r\n");
}

// One input for ToWindows1252, its name and the bytes expected back.
struct EncodingCase
{
    const char* name;
    std::string utf8;
    std::string expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Windows1252Test : public testing::TestWithParam<EncodingCase>
{
};

// Characters the code page has become one byte each. Anything else, including malformed UTF-8,
// becomes one "?" per character or bad byte.
TEST_P(Windows1252Test, MapsOrWritesAQuestionMark)
{
    EXPECT_EQ(ToWindows1252(GetParam().utf8), GetParam().expected);
}

// Cases are named by `name`, since their bytes make no usable test name.
INSTANTIATE_TEST_SUITE_P(Cases, Windows1252Test,
                         testing::Values(EncodingCase {"ascii", "abc;-", "abc;-"},
                                         EncodingCase {"e_acute", "\xC3\xA9", "\xE9"},
                                         EncodingCase {"euro", "\xE2\x82\xAC", "\x80"},
                                         EncodingCase {"not_in_code_page", "a\xC5\x81z", "a?z"},
                                         EncodingCase {"emoji", "\xF0\x9F\x8E\xB5!", "?!"},
                                         EncodingCase {"broken_utf8",
                                                       "a\xFF"
                                                       "b",
                                                       "a?b"},
                                         EncodingCase {"empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace gb
