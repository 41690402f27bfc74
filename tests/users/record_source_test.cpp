/*
 * Tests RecordSource, the cursor over the Users table: statements with their sort orders, reading
 * fields by name, finding by id, adding, editing and deleting, and rows that another program
 * changed or removed underneath it. Each test follows the same order of calls: DatabaseName, then
 * Statement, then Refresh to load, after which moves, finds and writes act on the current row.
 * Most tests run once per database engine through RecordSourceTest. Separate suites cover paging
 * over hundreds or thousands of rows, jumping to a typed prefix, failures to open with their error
 * kinds, the busy timeout, and CreateUsersDatabase.
 */
#include "support/engines.h"
#include "support/no_access.h"
#include "support/temp_folder.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

namespace gb {
namespace {

using test::TempFolder;
using test::WriteFile;
using Kind = DatabaseError::Kind;

// Runs SQL on a database the way another program (the studio software) would.
void Exec(const std::string& file, const std::string& sql)
{
    // Goes straight through sqlite3, not RecordSource, so whatever it writes reaches the file
    // behind the cursor's back; an ASSERT here only ends this helper, not the calling test.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// On each engine: the same rows, the same answers.
class RecordSourceTest : public testing::TestWithParam<db::Engine>
{
protected:
    void SetUp() override
    {
        // Skips the test when the engine needs a server that is not reachable.
        GB_SKIP_WITHOUT_SERVER(GetParam());
        database = std::make_unique<test::EngineDatabase>(GetParam(), folder.path());
        // The seed rows are chosen so that the id order (3, 7, 12), the case-blind radionaam order
        // and the funktie order all differ, and so that Nulls sit in funktie, aantal_logins,
        // laatste_login and gsm.
        database->Exec(R"(INSERT INTO Users (id, voornaam, achternaam, radionaam, funktie, level, aantal_logins,
                                         laatste_login, gsm) VALUES
            (3, 'Zoë', 'Zeeman', 'zeeman', 'dj', 'DJ-1', 7, '2026-12-01 00:00:00', NULL),
            (7, 'Anna', 'Peeters', 'Anna P', 'Boss', 'BOSS', NULL, NULL, '-'),
            (12, 'Émile', 'Lambert', 'Émile L', NULL, 'DJ-2', 0, NULL, '0470'))");
        source.DatabaseName(file);
        source.Statement(sql::ByRadionaamOnOpen);
        source.Refresh();
    }

    std::vector<std::string> Column(RecordSource& from, const char* name)
    {
        std::vector<std::string> values;
        for (from.MoveFirst(); !from.Eof(); from.MoveNext()) {
            // A Null field becomes "<null>" so it stays distinguishable from an empty string in
            // the expected vectors.
            values.push_back(from.Fields(name).value_or("<null>"));
        }
        return values;
    }

    TempFolder folder;
    std::string file = folder.file("users.mdb");
    std::unique_ptr<test::EngineDatabase> database;
    RecordSource source;
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordSourceTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

TEST_P(RecordSourceTest, RunsTheStatementsAndSortsWithoutRegardToCase)
{
    EXPECT_EQ(source.RecordCount(), 3);
    // "zeeman" follows "Anna P" even though it is lowercase, because the sort ignores ASCII case;
    // "Émile L" comes last because only ASCII letters are folded and its leading non-ASCII byte
    // sorts after every ASCII letter.
    EXPECT_EQ(Column(source, "radionaam"), (std::vector<std::string> {"Anna P", "zeeman", "Émile L"}));
    source.Statement(sql::ByAchternaam);
    source.Refresh();
    EXPECT_EQ(Column(source, "ACHTERNAAM"), (std::vector<std::string> {"Lambert", "Peeters", "Zeeman"}));
    source.Statement(sql::ById);
    source.Refresh();
    // Numeric id order: as text, "12" would come before "3".
    EXPECT_EQ(Column(source, "Id"), (std::vector<std::string> {"3", "7", "12"}));
    source.Statement(sql::ByFunktie);
    source.Refresh();
    // The Null funktie sorts first, then "Boss" before "dj", regardless of case.
    EXPECT_EQ(Column(source, "funktie"), (std::vector<std::string> {"<null>", "Boss", "dj"}));
}

TEST_P(RecordSourceTest, FieldsByAnyCaseWithNullAndNumbersAsText)
{
    source.FindFirst("id=3");
    ASSERT_FALSE(source.NoMatch());
    // Column names are matched without regard to case.
    EXPECT_EQ(source.Fields("Achternaam"), source.Fields("achternaam"));
    EXPECT_EQ(source.Fields("AchterNaam"), FieldValue("Zeeman"));
    // An integer column reads back as its decimal text.
    EXPECT_EQ(source.Fields("aantal_logins"), FieldValue("7"));
    EXPECT_EQ(source.Fields("gsm"), std::nullopt);
    // The ma column exists but none of the seed rows sets it, so it reads as Null; only a name
    // that is not a column throws.
    EXPECT_EQ(source.Fields("MA"), std::nullopt);
    EXPECT_THROW(source.Fields("bestaat_niet"), DatabaseError);
}

TEST_P(RecordSourceTest, FindFirstLocatesOrLeavesNoMatch)
{
    source.FindFirst("id=12");
    EXPECT_FALSE(source.NoMatch());
    EXPECT_EQ(source.Fields("voornaam"), FieldValue("Émile"));
    source.FindFirst("id=99");
    EXPECT_TRUE(source.NoMatch());
    // A failed FindFirst leaves the current row where the previous successful find put it.
    EXPECT_EQ(source.Fields("voornaam"), FieldValue("Émile")) << "a failed find does not move";
}

TEST_P(RecordSourceTest, FindFirstRejectsAnythingButIdEqualsNumber)
{
    // Only the exact form "id=" followed by decimal digits is accepted; extra clauses, spaces, a
    // trailing space, hex, another column, a missing number and the empty string all throw.
    for (const char* criterion :
         {"id=1 OR 1=1", "id = 3", "id=", "voornaam=3", "id=3; DELETE FROM Users", "id=3 ", "id=0x3", ""}) {
        EXPECT_THROW(source.FindFirst(criterion), DatabaseError) << criterion;
    }
    // The record count is still 3 after every rejected criterion.
    EXPECT_EQ(source.RecordCount(), 3);
}

TEST_P(RecordSourceTest, AddNewThenUpdateMakesTheNewRowCurrentAndEditChangesIt)
{
    source.MoveFirst();
    source.AddNew();
    source.Fields("voornaam", "Nieuw");
    source.Fields("radionaam", "Nieuw N");
    // A 24-character text column written in full; the reader below checks that it is stored
    // unchanged.
    source.Fields("do", "111111111111111111111111");
    // Before Update, reading a field returns the pending value, not the stored one.
    EXPECT_EQ(source.Fields("voornaam"), FieldValue("Nieuw")) << "the pending value reads back";
    source.Update();
    const auto id = source.Fields("id");
    ASSERT_TRUE(id);
    // The new row is given an id above the largest existing one, which is 12.
    EXPECT_GT(std::stoll(*id), 12);
    EXPECT_EQ(source.Fields("voornaam"), FieldValue("Nieuw"));
    // Columns never set on the new row are stored as Null.
    EXPECT_EQ(source.Fields("aantal_logins"), std::nullopt);
    EXPECT_EQ(source.RecordCount(), 4);

    source.Edit();
    source.Fields("voornaam", "Tweede");
    // Writing nullopt stores Null.
    source.Fields("gsm", std::nullopt);
    source.Update();
    // Edit followed by Update keeps the row's id.
    EXPECT_EQ(source.Fields("id"), id);

    // A second cursor on the same file confirms the changes are in the database and not only held
    // by the first cursor.
    RecordSource reader;
    reader.DatabaseName(file);
    reader.Statement(sql::ById);
    reader.Refresh();
    EXPECT_EQ(reader.RecordCount(), 4);
    reader.FindFirst("id=" + *id);
    EXPECT_EQ(reader.Fields("voornaam"), FieldValue("Tweede"));
    EXPECT_EQ(reader.Fields("do"), FieldValue("111111111111111111111111"));
}

TEST_P(RecordSourceTest, FieldsAreWritableOnlyInAPendingRowAndIdNever)
{
    // Writing is refused outside a pending AddNew or Edit; within Edit, id and unknown columns are
    // still refused.
    EXPECT_THROW(source.Fields("voornaam", "x"), DatabaseError);
    source.Edit();
    EXPECT_THROW(source.Fields("id", "99"), DatabaseError);
    EXPECT_THROW(source.Fields("onbekend", "x"), DatabaseError);
}

TEST_P(RecordSourceTest, DeleteRemovesTheCurrentRowOnly)
{
    source.FindFirst("id=7");
    source.Delete();
    // The count drops at once, without a Refresh.
    EXPECT_EQ(source.RecordCount(), 2);
    source.Refresh();
    // After Refresh the two remaining rows appear in radionaam order: "zeeman" (3) before "Émile
    // L" (12).
    EXPECT_EQ(Column(source, "id"), (std::vector<std::string> {"3", "12"}));
}

TEST_P(RecordSourceTest, EditOfARowAnotherProgramDeletedIsReported)
{
    source.FindFirst("id=7");
    // The row disappears after FindFirst; Edit and writing a field still succeed, and only Update
    // reports NoCurrentRow.
    database->Exec("DELETE FROM Users WHERE id = 7");
    source.Edit();
    source.Fields("voornaam", "x");
    try {
        source.Update();
        FAIL() << "the update of a vanished row must fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), Kind::NoCurrentRow);
    }
}

TEST_P(RecordSourceTest, EmptyTableHasNoCurrentRow)
{
    database->Exec("DELETE FROM Users");
    // With no rows, Eof is true at once, a find just sets NoMatch, and reading or deleting throws,
    // since there is no current row.
    source.Refresh();
    EXPECT_EQ(source.RecordCount(), 0);
    EXPECT_TRUE(source.Eof());
    source.FindFirst("id=3");
    EXPECT_TRUE(source.NoMatch());
    EXPECT_THROW(source.Fields("voornaam"), DatabaseError);
    EXPECT_THROW(source.Delete(), DatabaseError);
}

// Row i (1 to 600) gets radionaam r(601 - i), so in radionaam order position p holds radionaam r(p
// + 1) and id 600 - p; for example position 255 holds "r0256" and id 345.
TEST(RecordSourcePages, ManyRowsReadAcrossPagesAndStayRightAfterChanges)
{
    TempFolder folder;
    const auto file = folder.file("users.mdb");
    CreateUsersDatabase(file);
    Exec(file,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
         "INSERT INTO Users (id, radionaam, voornaam) SELECT i, printf('r%04d', 601 - i), 'v' || i FROM n");
    RecordSource source;
    source.DatabaseName(file);
    source.Statement(sql::ByRadionaamOnOpen);
    source.Refresh();
    ASSERT_EQ(source.RecordCount(), 600);
    // Rows 255 and 256 and row 511 lie on either side of a page boundary, with 0 and 599 being the
    // two ends.
    for (std::size_t row : {0u, 255u, 256u, 511u, 599u}) {
        source.AbsolutePosition(row);
        char radioName[24];
        // %04zu zero-pads to match printf('r%04d') in the SQL, so that position 0 gives "r0001".
        std::snprintf(radioName, sizeof radioName, "r%04zu", row + 1);
        EXPECT_EQ(source.Fields("radionaam"), FieldValue(radioName));
        EXPECT_EQ(source.Fields("id"), FieldValue(std::to_string(600 - row)));
    }
    source.FindFirst("id=345"); // row 255, the last of the first page
    source.Delete();
    EXPECT_EQ(source.RecordCount(), 599);
    // Deleting position 255 moves the former position 256, id 344, into its place as the current
    // row.
    EXPECT_EQ(source.Fields("id"), FieldValue("344")) << "the next row becomes current";
    source.AbsolutePosition(598);
    // With 599 rows left, the last position 598 holds id 1, radionaam "r0600".
    EXPECT_EQ(source.Fields("id"), FieldValue("1"));
    source.AddNew();
    source.Fields("radionaam", "a eerst");
    source.Update();
    // "a eerst" would sort before every "r" name, but until Refresh the new row stays appended at
    // the end, at position 599.
    EXPECT_EQ(source.AbsolutePosition(), 599u) << "a new row goes after the others until the next Refresh";
    EXPECT_EQ(source.Fields("radionaam"), FieldValue("a eerst"));
    source.Refresh();
    // After Refresh the new row is still current, even though re-sorting moves it to the front.
    EXPECT_EQ(source.Fields("radionaam"), FieldValue("a eerst"));
}

// Many users, their radio names in mixed case, some Null, some the same.
class ManyUsers : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateUsersDatabase(file);
        // 3000 rows with names: Null when i is a multiple of 97 (30 rows); two uppercase letters
        // plus i when i is a multiple of 3, for example i = 3 gives "DE3"; otherwise three
        // lowercase letters, for example i = 1 gives "hij", so many names repeat.
        Exec(file,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "INSERT INTO Users (id, voornaam, radionaam) SELECT i, 'u' || i, CASE WHEN i % 97 = 0 THEN NULL "
             "WHEN i % 3 = 0 THEN upper(substr('abcdefghijklmnopqrstuvwxyz', i % 26 + 1, 2)) || i "
             "ELSE substr('abcdefghijklmnopqrstuvwxyz', (i * 7) % 26 + 1, 3) END FROM n");
        source.DatabaseName(file);
        source.Statement(sql::ByRadionaamOnOpen);
        source.Refresh();
    }

    TempFolder folder;
    std::string file = folder.file("users.mdb");
    RecordSource source;
};

// Case-blind for ASCII letters only, byte by byte otherwise: the NOCASE order the sort columns have.
bool ComesBefore(const FieldValue& value, const std::string& prefix)
{
    // A Null name counts as before every prefix, even the empty one, which matches Nulls sorting
    // first.
    if (!value) {
        return true;
    }
    // Only A to Z are folded, by adding 32; every other byte is compared unchanged as unsigned.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // A value that starts with the prefix is not "before" it, because the shorter prefix wins
    // ties, so "abc" is the first match for prefix "ab".
    return std::lexicographical_compare(value->begin(), value->end(), prefix.begin(), prefix.end(),
                                        [&](char a, char b) { return lower(a) < lower(b); });
}

TEST_F(ManyUsers, TypingFindsTheFirstRowAtOrAfterThePrefixWithoutReadingRows)
{
    RecordSource reader;
    reader.DatabaseName(file);
    reader.Statement(sql::ByRadionaamOnOpen);
    reader.Refresh();
    std::vector<FieldValue> names;
    // The expected positions come from a separate reader that reads every row, which leaves
    // `source` untouched for the page count check below.
    for (reader.MoveFirst(); !reader.Eof(); reader.MoveNext()) {
        names.push_back(reader.Fields("radionaam"));
    }
    for (const std::string prefix : {"", "a", "A", "m", "Mn", "mno", "x", "Z", "zz", "\xC3\x89", "0"}) {
        const auto expected
            = std::ranges::find_if(names, [&](const FieldValue& v) { return !ComesBefore(v, prefix); }) - names.begin();
        EXPECT_EQ(source.FirstRowAtOrAfter("radionaam", prefix), static_cast<std::size_t>(expected)) << prefix;
    }
    // `source` answered every prefix without holding a single page of rows.
    EXPECT_EQ(source.PagesHeld(), 0u);
    // An unknown column is an error, not position 0 or the end.
    EXPECT_THROW(source.FirstRowAtOrAfter("onbekend", "a"), DatabaseError);
}

TEST_F(ManyUsers, ReadingEveryRowKeepsOnlyTheLastPages)
{
    // ColumnIndex returns an optional; voornaam exists, so it is dereferenced directly.
    const auto voornaam = *source.ColumnIndex("voornaam");
    std::size_t read = 0;
    for (std::size_t row = 0; row < static_cast<std::size_t>(source.RecordCount()); ++row) {
        // Every row has a voornaam, so each of the 3000 cells counts.
        read += source.Cell(row, voornaam).has_value();
    }
    EXPECT_EQ(read, 3000u);
    // Reading all 3000 rows in order leaves at most 64 pages held.
    EXPECT_LE(source.PagesHeld(), 64u);
    // voornaam was built as 'u' || i, so the first row's cell must equal "u" followed by that
    // row's id.
    EXPECT_EQ(source.Cell(0, voornaam), std::optional<std::string_view>("u" + std::to_string(source.IdAt(0))));
}

TEST_P(RecordSourceTest, RowDeletedElsewhereIsNotFoundAndReadsAsNullButKeepsItsId)
{
    database->Exec("DELETE FROM Users WHERE id = 7");
    // The find checks the database, so the vanished row is not found even though it is still in
    // the loaded list.
    source.FindFirst("id=7");
    EXPECT_TRUE(source.NoMatch());
    // The list still holds the row at position 0; its fields read as Null, but its id remains
    // readable so it can still be identified.
    source.MoveFirst(); // Anna P, the row that went
    EXPECT_EQ(source.Fields("voornaam"), std::nullopt);
    EXPECT_EQ(source.Fields("id"), FieldValue("7"));
    EXPECT_TRUE(source.Vanished(0));
    EXPECT_FALSE(source.Vanished(1));
}

// A pending AddNew or Edit lasts until Update; moving to another row drops it, so that nothing of it is read
// or stored later.
TEST_P(RecordSourceTest, MovingDropsAPendingRow)
{
    // The same steps run once after AddNew and once after Edit; MoveNext drops the pending row, so
    // the following Update finds nothing pending and throws.
    for (const bool adding : {true, false}) {
        source.MoveFirst();
        adding ? source.AddNew() : source.Edit();
        source.Fields("voornaam", "Half");
        if (adding) {
            EXPECT_EQ(source.Fields("id"), std::nullopt) << "a new row has no id before Update";
        }
        source.MoveNext();
        EXPECT_EQ(source.Fields("voornaam"), FieldValue("Zoë"));
        EXPECT_EQ(source.Fields("id"), FieldValue("3"));
        EXPECT_THROW(source.Update(), DatabaseError);
    }
    source.Refresh();
    EXPECT_EQ(source.RecordCount(), 3);
    // No "Half" reached the table in either round.
    EXPECT_EQ(Column(source, "voornaam"), (std::vector<std::string> {"Anna", "Zoë", "Émile"}));
}

// Another program may insert rows with ids beyond 32 bits; they are found and changed as any other.
TEST_P(RecordSourceTest, IdsWiderThanThirtyTwoBits)
{
    // 4294967301 is 2^32 + 5, so an id cut to 32 bits would turn into 5, the id of the other
    // inserted row; finding 5 after deleting the wide row shows the two were never confused.
    database->Exec("INSERT INTO Users (id, voornaam, radionaam) VALUES (4294967301, 'Breed', 'b breed'), "
                   "(5, 'Vijf', 'v vijf')");
    source.Refresh();
    source.FindFirst("id=4294967301");
    ASSERT_FALSE(source.NoMatch());
    EXPECT_EQ(source.Fields("voornaam"), FieldValue("Breed"));
    // IdAt returns the full 64-bit id of the current position.
    EXPECT_EQ(source.IdAt(source.AbsolutePosition()), 4294967301);
    source.Delete();
    source.FindFirst("id=5");
    EXPECT_FALSE(source.NoMatch());
}

TEST_P(RecordSourceTest, AddingWhenNoIdIsLeftSaysSo)
{
    // 9223372036854775807 is the largest 64-bit signed integer, so no larger id can be given to a
    // new row.
    database->Exec("INSERT INTO Users (id, voornaam) VALUES (9223372036854775807, 'Laatste')");
    source.Refresh();
    source.AddNew();
    source.Fields("voornaam", "Nog een");
    try {
        source.Update();
        FAIL() << "there is no id left";
    } catch (const DatabaseError& error) {
        const std::string text = error.what();
        // The message must contain "geen nieuwe gebruiker" and the id that blocks it, and must not
        // contain "vol".
        EXPECT_NE(text.find("geen nieuwe gebruiker"), std::string::npos) << text;
        EXPECT_NE(text.find("9223372036854775807"), std::string::npos) << text;
        EXPECT_EQ(text.find("vol"), std::string::npos) << text;
    }
    // The failed Update leaves the count at the four rows that were there.
    EXPECT_EQ(source.RecordCount(), 4);
}

struct OpenCase
{
    const char* name;
    // Sets up the folder's contents before the open is attempted.
    void (*prepare)(const TempFolder&);
    // Relative to the test's temporary folder.
    const char* relativePath;
    // The DatabaseError kind that Refresh must throw for this case.
    Kind kind;
};

// Test names show the case's name, not its bytes.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenFailureTest : public testing::TestWithParam<OpenCase>
{
};

TEST_P(OpenFailureTest, ClearErrorNamingThePathAndNothingCreated)
{
    TempFolder folder;
    GetParam().prepare(folder);
    // Whether the path exists is noted before opening, so the check at the end can show that a
    // failed open created nothing, whether it was a file, a database or a folder.
    const std::string path = folder.file(GetParam().relativePath);
    const bool existed = std::filesystem::exists(path);
    RecordSource source;
    source.DatabaseName(path);
    source.Statement(sql::ByRadionaamOnOpen);
    try {
        source.Refresh();
        FAIL() << "opening must fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
        // Every message must include the folder's path so the user can see which database failed.
        EXPECT_NE(std::string(error.what()).find(folder.path()), std::string::npos) << error.what();
    }
    EXPECT_EQ(std::filesystem::exists(path), existed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    testing::Values(
        OpenCase {"missing_file", [](const TempFolder&) {}, "users.mdb", Kind::FileMissing},
        OpenCase {"missing_folder", [](const TempFolder&) {}, "nergens/users.mdb", Kind::FolderMissing},
        OpenCase {"text_file", [](const TempFolder& f) { WriteFile(f.file("users.mdb"), std::string(4096, 'x')); },
                  "users.mdb", Kind::NotADatabase},
        OpenCase {"empty_file", [](const TempFolder& f) { WriteFile(f.file("users.mdb"), ""); }, "users.mdb",
                  Kind::WrongLayout},
        OpenCase {"a_folder", [](const TempFolder& f) { std::filesystem::create_directory(f.file("users.mdb")); },
                  "users.mdb", Kind::NotADatabase},
        OpenCase {"no_users_table", [](const TempFolder& f) { Exec(f.file("users.mdb"), "CREATE TABLE Other (x)"); },
                  "users.mdb", Kind::WrongLayout},
        OpenCase {"missing_column",
                  [](const TempFolder& f) {
                      CreateUsersDatabase(f.file("users.mdb"));
                      // Drops the zo column so that the table exists but lacks a required column.
                      Exec(f.file("users.mdb"), "ALTER TABLE Users DROP COLUMN zo");
                  },
                  "users.mdb", Kind::WrongLayout}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordSourceOpen, AFolderWithoutAccessIsNotCalledMissing)
{
    TempFolder folder;
    const std::string locked = folder.file("slot");
    std::filesystem::create_directories(locked + "/data");
    CreateUsersDatabase(locked + "/data/users.mdb");
    // The lambda turns the outcome into text, so the comparison below happens with the access
    // already restored.
    const std::string outcome = test::WithoutAccessTo(locked, [&] {
        RecordSource source;
        source.DatabaseName(locked + "/data/users.mdb");
        source.Statement(sql::ById);
        try {
            source.Refresh();
            return std::string("geopend");
        } catch (const DatabaseError& error) {
            return (error.kind() == Kind::NoAccess ? "NoAccess: " : "other kind: ") + std::string(error.what());
        }
    });
    // The error names the data folder whose access is denied, not the file, and has kind NoAccess
    // rather than FolderMissing.
    EXPECT_EQ(outcome, "NoAccess: U hebt geen toegang tot de databasemap \"" + locked + "/data\".");
}

TEST(RecordSourceOpen, ALockedDatabaseWaitsNoLongerThanTheBusyTimeoutInAll)
{
    TempFolder folder;
    const std::string file = folder.file("users.mdb");
    CreateUsersDatabase(file);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Another connection holds an exclusive lock for the whole test, so Refresh can only wait and
    // fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    constexpr auto Timeout = std::chrono::milliseconds(400);
    RecordSource source;
    source.DatabaseName(file);
    source.Statement(sql::ById);
    source.BusyTimeout(static_cast<int>(Timeout.count()));
    const auto start = std::chrono::steady_clock::now();
    try {
        source.Refresh();
        ADD_FAILURE() << "a locked database cannot be opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), Kind::Busy) << error.what();
        EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // With a 400 ms timeout the wait must last from 300 ms up to under 600 ms: long enough to
    // prove it retried, short enough to show that the open's separate steps do not each wait the
    // full timeout.
    EXPECT_GE(waited, Timeout * 3 / 4);
    EXPECT_LT(waited, Timeout * 3 / 2) << "waited "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                                       << " ms";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is released the same cursor opens normally and finds the table empty.
    source.Refresh();
    EXPECT_EQ(source.RecordCount(), 0);
}

TEST(UsersDatabaseFile, EmptyFolderIsRefusedInsteadOfTheRoot)
{
    try {
        // An empty folder is refused with NoFolder rather than resolving to a file in the root.
        UsersDatabaseFile("");
        FAIL() << "an empty folder must be refused";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), Kind::NoFolder);
    }
    // Otherwise "/users.mdb" is appended to the folder.
    EXPECT_EQ(UsersDatabaseFile("/srv/data"), "/srv/data/users.mdb");
}

TEST(CreateUsersDatabase, EverySortOfTheListIsServedByAnIndex)
{
    TempFolder folder;
    CreateUsersDatabase(folder.file("users.mdb"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.file("users.mdb").c_str(), &db), SQLITE_OK);
    for (const char* statement : {sql::ByRadionaamOnOpen, sql::ByRadionaam, sql::ByVoornaam, sql::ByAchternaam,
                                  sql::ByFunktie, sql::ByLevel, sql::ById}) {
        // Wrapping the statement in a subquery makes the plan cover its ORDER BY.
        const std::string plan = std::string("EXPLAIN QUERY PLAN SELECT \"id\" FROM (") + statement + ")";
        sqlite3_stmt* query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, plan.c_str(), -1, &query, nullptr), SQLITE_OK);
        std::string details;
        while (sqlite3_step(query) == SQLITE_ROW) {
            // Column 3 of EXPLAIN QUERY PLAN is the detail text; "TEMP B-TREE" there means the
            // rows would be sorted without an index.
            details += reinterpret_cast<const char*>(sqlite3_column_text(query, 3));
            details += "; ";
        }
        sqlite3_finalize(query);
        EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << statement << ": " << details;
    }
    sqlite3_close(db);
}

TEST(CreateUsersDatabase, MakesTheVersionedTableAndNeverOverwrites)
{
    TempFolder folder;
    const auto file = folder.file("users.mdb");
    CreateUsersDatabase(file);
    RecordSource source;
    source.DatabaseName(file);
    source.Statement(sql::ById);
    source.Refresh();
    EXPECT_EQ(source.RecordCount(), 0);
    Exec(file, "INSERT INTO Users (voornaam) VALUES ('blijft')");
    // Creating over an existing database throws and keeps its row.
    EXPECT_THROW(CreateUsersDatabase(file), DatabaseError);
    source.Refresh();
    EXPECT_EQ(source.RecordCount(), 1);
    // Checks only the first entry of the folder's listing, which must be the database itself.
    EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename(), "users.mdb")
        << "no temporary file is left";
}

} // namespace
} // namespace gb
