/*
 * Checks UserCursor, which walks the Users table one row at a time in the order of
 * sql::ByRadionaamOnOpen. It reports its place as a position, a count, and whether rows lie before
 * and after it. CursorFixture builds a database on one engine and opens the cursor, and ListOrder
 * reads the same order through a RecordSource as the reference. The order cases step forwards,
 * backwards and by id over awkward radio names. The writer cases change the table from outside
 * between two steps, and the rest cover added rows, a saved rename, FindFirst's criteria, an empty
 * table and how many ids are read.
 */
#include "db/users_sql.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/user_cursor.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace gb {
namespace {

using test::TempFolder;

// Rows that test the order: ties in the radio name that differ in case only (ids given out of order), Null and
// empty radio names, names that are prefixes of others, and accents.
struct OrderCase
{
    const char* name;
    const char* rows; // (id, radionaam) values
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c)
{
    return out << c.name;
}

// Each case gives ids out of order, with names that tie apart from case, are NULL, empty or blank,
// or are prefixes or accented variants. Cursor and list must therefore agree on every tie-break.
const OrderCase OrderCases[] = {
    {"case_ties", "(5, 'anna'), (2, 'Anna'), (9, 'ANNA'), (3, 'bram'), (1, 'Bram'), (4, 'aNNa')"},
    {"nulls_and_empty", "(4, NULL), (2, ''), (7, 'Carl'), (1, NULL), (3, ' '), (6, 'carl'), (5, NULL)"},
    {"prefixes_and_accents",
     "(1, 'Ann'), (2, 'Anna'), (3, 'An'), (4, 'Émile'), (5, 'emile'), (6, 'Zoë'), "
     "(7, 'zoe'), (8, 'Anna '), (9, 'A-nna'), (10, 'a_nna'), (11, '[x]'), (12, '9de')"},
    {"one_row", "(42, 'Enige')"},
    {"all_null", "(3, NULL), (1, NULL), (2, NULL)"},
};

class CursorFixture
{
protected:
    // An empty rows string skips the INSERT, which would otherwise end in VALUES with nothing
    // after it. DatabaseName must come before Refresh, which puts the cursor on the first row.
    void Open(db::Engine engine, const std::string& rows)
    {
        database = std::make_unique<test::EngineDatabase>(engine, folder.path());
        if (!rows.empty()) {
            Exec("INSERT INTO Users (id, radionaam) VALUES " + rows);
        }
        cursor.DatabaseName(file);
        cursor.Refresh();
    }

    void Exec(const std::string& sql) const { database->Exec(sql); }

    // The ids in the order of the window's own statement, as the list reads them.
    std::vector<std::int64_t> ListOrder()
    {
        // A fresh RecordSource on the same statement supplies the reference order.
        RecordSource list;
        list.DatabaseName(file);
        list.Statement(sql::ByRadionaamOnOpen);
        list.Refresh();
        std::vector<std::int64_t> ids;
        for (std::size_t row = 0; row < static_cast<std::size_t>(list.RecordCount()); ++row) {
            ids.push_back(list.IdAt(row));
        }
        return ids;
    }

    // -1 stands for no current row, so comparisons need no separate check.
    std::int64_t Id() const { return cursor.CurrentId().value_or(-1); }

    // folder comes before file because file's initialiser uses its path. cursor is declared last
    // and so closes first.
    TempFolder folder;
    std::string file = folder.file("users.mdb");
    std::unique_ptr<test::EngineDatabase> database;
    UserCursor cursor;
};

class CursorOrderTest : public CursorFixture, public testing::TestWithParam<std::tuple<db::Engine, OrderCase>>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(std::get<0>(GetParam()));
        Open(std::get<0>(GetParam()), std::get<1>(GetParam()).rows);
    }
};

// Forwards, backwards and by position, the cursor meets the rows in exactly the order of the statement, and the
// bar's place is right at every row.
TEST_P(CursorOrderTest, StepsInTheOrderOfTheStatementWithTheRightPlace)
{
    const std::vector<std::int64_t> expected = ListOrder();
    const auto count = static_cast<std::int64_t>(expected.size());
    // Every case holds at least one row; an empty list would let the loops test nothing.
    ASSERT_FALSE(expected.empty());

    std::vector<std::int64_t> forwards;
    cursor.MoveFirst();
    for (std::int64_t row = 0; row < count; ++row) {
        forwards.push_back(Id());
        const UserCursor::Place place = cursor.Where();
        EXPECT_EQ(place.count, count);
        // position counts from 0. before is false only on the first row, and after only on the
        // last.
        EXPECT_EQ(place.position, row) << "at id " << Id();
        EXPECT_EQ(place.before, row > 0);
        EXPECT_EQ(place.after, row + 1 < count);
        EXPECT_EQ(cursor.AbsolutePosition(), static_cast<std::size_t>(row));
        // Fields gives the id back as text.
        EXPECT_EQ(cursor.Fields("id"), std::to_string(Id()));
        cursor.MoveNext();
    }
    EXPECT_EQ(forwards, expected);
    // MoveNext past the last row leaves the cursor on that row.
    EXPECT_EQ(Id(), expected.back()) << "past the last row the cursor stays";

    std::vector<std::int64_t> backwards;
    cursor.MoveLast();
    for (std::int64_t row = count - 1; row >= 0; --row) {
        // Inserting at the front rebuilds the list order while walking back.
        backwards.insert(backwards.begin(), Id());
        EXPECT_EQ(cursor.Where().position, row);
        cursor.MovePrevious();
    }
    EXPECT_EQ(backwards, expected);
    EXPECT_EQ(Id(), expected.front());

    // Found by id, each row is placed by counting, not by following steps.
    for (std::int64_t row = count - 1; row >= 0; --row) {
        // Finding from the last row back to the first makes each lookup jump against the walking
        // direction, so the position must come from counting.
        cursor.FindFirst("id=" + std::to_string(expected[static_cast<std::size_t>(row)]));
        ASSERT_FALSE(cursor.NoMatch());
        EXPECT_EQ(cursor.Where().position, row);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorOrderTest,
                         testing::Combine(testing::ValuesIn(test::Engines()), testing::ValuesIn(OrderCases)),
                         [](const auto& info) {
                             return test::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// Another program changes the table between two steps. The rows: A(1) B(2) C(3) D(4) E(5).
struct WriterCase
{
    const char* name;
    // Id of the row the cursor stands on when the writer runs.
    std::int64_t standOn;
    const char* writer;
    // The place of the current row after the writer, before the step.
    std::optional<std::int64_t> position;
    std::int64_t count;
    bool before;
    bool after;
    enum Move
    {
        Next,
        Previous,
        First,
        Last
    } move;
    std::int64_t landsOn; // -1: stays
    // Place after the step; nullopt while the cursor stands on a row no longer stored.
    std::optional<std::int64_t> positionAfter;
};

std::ostream& operator<<(std::ostream& out, const WriterCase& c)
{
    return out << c.name;
}

// Ignoring case, the rows sort A, b, C, d, E at positions 0 to 4. In added_after the cursor is on
// b (position 1), and Bb sorts in after it: the place stays 1 of 6 and Next lands on id 9 at 2. In
// current_deleted the place loses its position but keeps before and after, and Next reaches d at
// 2. In current_renamed_elsewhere b becomes Dd, which sorts after d, giving position 3, and Next
// reaches E at 4.
const WriterCase WriterCases[] = {
    {"added_after", 2, "INSERT INTO Users (id, radionaam) VALUES (9, 'Bb')", 1, 6, true, true, WriterCase::Next, 9, 2},
    {"added_before", 3, "INSERT INTO Users (id, radionaam) VALUES (9, 'a')", 3, 6, true, true, WriterCase::Previous, 2,
     2},
    {"added_with_null_name", 1, "INSERT INTO Users (id, radionaam) VALUES (9, NULL)", 1, 6, true, true,
     WriterCase::Previous, 9, 0},
    {"next_deleted", 2, "DELETE FROM Users WHERE id = 3", 1, 4, true, true, WriterCase::Next, 4, 2},
    {"current_deleted", 3, "DELETE FROM Users WHERE id = 3", std::nullopt, 4, true, true, WriterCase::Next, 4, 2},
    {"current_deleted_back", 3, "DELETE FROM Users WHERE id = 3", std::nullopt, 4, true, true, WriterCase::Previous, 2,
     1},
    {"last_deleted_standing_on_it", 5, "DELETE FROM Users WHERE id = 5", std::nullopt, 4, true, false, WriterCase::Next,
     -1, std::nullopt},
    {"last_deleted_back", 5, "DELETE FROM Users WHERE id = 5", std::nullopt, 4, true, false, WriterCase::Previous, 4,
     3},
    {"first_deleted_then_first", 2, "DELETE FROM Users WHERE id = 1", 0, 4, false, true, WriterCase::First, 2, 0},
    {"all_deleted", 3, "DELETE FROM Users", std::nullopt, 0, false, false, WriterCase::First, -1, std::nullopt},
    {"all_but_current_deleted", 3, "DELETE FROM Users WHERE id <> 3", 0, 1, false, false, WriterCase::Last, -1, 0},
    {"renamed_past_the_end", 2, "UPDATE Users SET radionaam = 'Zz' WHERE id = 1", 0, 5, false, true, WriterCase::Last,
     1, 4},
    {"current_renamed_elsewhere", 2, "UPDATE Users SET radionaam = 'Dd' WHERE id = 2", 3, 5, true, true,
     WriterCase::Next, 5, 4},
    {"current_renamed_first", 4, "UPDATE Users SET radionaam = '0' WHERE id = 4", 0, 5, false, true, WriterCase::Next,
     1, 1},
};

class CursorWriterTest : public CursorFixture, public testing::TestWithParam<std::tuple<db::Engine, WriterCase>>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(std::get<0>(GetParam()));
        Open(std::get<0>(GetParam()), "(1, 'A'), (2, 'b'), (3, 'C'), (4, 'd'), (5, 'E')");
    }
};

TEST_P(CursorWriterTest, TheBarStaysTrueAndStepsGoToRowsStoredNow)
{
    const WriterCase& c = std::get<1>(GetParam());
    cursor.FindFirst("id=" + std::to_string(c.standOn));
    ASSERT_FALSE(cursor.NoMatch());
    // The place is read once before the writer, which shows that a place known before the change
    // does not linger after it.
    cursor.Where();
    Exec(c.writer);

    const UserCursor::Place place = cursor.Where();
    EXPECT_EQ(place.position, c.position);
    EXPECT_EQ(place.count, c.count);
    EXPECT_EQ(place.before, c.before);
    EXPECT_EQ(place.after, c.after);

    switch (c.move) {
        case WriterCase::Next:
            cursor.MoveNext();
            break;
        case WriterCase::Previous:
            cursor.MovePrevious();
            break;
        case WriterCase::First:
            cursor.MoveFirst();
            break;
        case WriterCase::Last:
            cursor.MoveLast();
            break;
    }
    // A landsOn of -1 means the step leaves the cursor on the row it stood on.
    EXPECT_EQ(Id(), c.landsOn == -1 ? c.standOn : c.landsOn);
    EXPECT_EQ(cursor.Where().position, c.positionAfter);
    // Wherever it stands, the cursor agrees with a count made afresh.
    if (const auto id = cursor.CurrentId(); id && c.positionAfter) {
        const auto order = ListOrder();
        EXPECT_EQ(order[static_cast<std::size_t>(*c.positionAfter)], *id);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorWriterTest,
                         testing::Combine(testing::ValuesIn(test::Engines()), testing::ValuesIn(WriterCases)),
                         [](const auto& info) {
                             return test::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

class CursorTest : public CursorFixture, public testing::TestWithParam<db::Engine>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(GetParam());
        Open(GetParam(), "(1, 'Bram'), (2, 'Carl'), (3, 'Dirk')");
    }

    // The saved new row becomes the current one, which the tests read through Id.
    void Add(const char* radionaam)
    {
        cursor.AddNew();
        cursor.Fields("radionaam", std::string(radionaam));
        cursor.Update();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, CursorTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

// As a record set that a row is added to: the new rows stand after the others, in the order of adding, until the
// next Refresh puts them in their place.
TEST_P(CursorTest, AddedRowsStandAfterTheOthersUntilTheNextRefresh)
{
    // Aaron would sort first and Carla after Carl, yet both stand after Dirk. Carla is at position
    // 4 of 5, with nothing after it.
    Add("Aaron");
    const std::int64_t aaron = Id();
    Add("Carla");
    const std::int64_t carla = Id();
    UserCursor::Place place = cursor.Where();
    EXPECT_EQ(place.position, 4);
    EXPECT_EQ(place.count, 5);
    EXPECT_FALSE(place.after);

    cursor.MovePrevious();
    EXPECT_EQ(Id(), aaron);
    EXPECT_EQ(cursor.Where().position, 3);
    cursor.MovePrevious();
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(cursor.Where().position, 2);
    cursor.MoveFirst();
    EXPECT_EQ(Id(), 1);
    cursor.MoveNext();
    cursor.MoveNext();
    cursor.MoveNext();
    EXPECT_EQ(Id(), aaron);
    cursor.MoveLast();
    EXPECT_EQ(Id(), carla);
    // Carl keeps position 1 because the added rows are not sorted in.
    cursor.FindFirst("id=2");
    EXPECT_EQ(cursor.Where().position, 1) << "Aaron, sorted before Carl, stands after the others";

    // Another program deletes an added row: it is passed over, the bar counts without it.
    Exec("DELETE FROM Users WHERE id = " + std::to_string(aaron));
    // With Aaron gone, Carla's place drops to 3, and MovePrevious skips straight to Dirk.
    cursor.MoveLast();
    EXPECT_EQ(Id(), carla);
    EXPECT_EQ(cursor.Where().position, 3);
    cursor.MovePrevious();
    EXPECT_EQ(Id(), 3);

    // Refresh returns to the first row and sorts Carla between Carl and Dirk. Bram, Carl, Carla,
    // Dirk puts her at position 2.
    cursor.Refresh();
    EXPECT_EQ(Id(), 1);
    cursor.MoveNext();
    cursor.MoveNext();
    EXPECT_EQ(Id(), carla) << "after a Refresh the added row sorts in its place";
    EXPECT_EQ(cursor.Where().position, 2);
}

// A saved change of the radio name moves the row to its new place; the next step goes on from there.
TEST_P(CursorTest, ASavedRadioNameTakesTheRowToItsNewPlace)
{
    cursor.FindFirst("id=1");
    EXPECT_EQ(cursor.Where().position, 0);
    cursor.Edit();
    cursor.Fields("radionaam", std::string("Daan"));
    // The cursor stays on id 1 after the save, at the position of its new name, and later steps
    // move on from there.
    cursor.Update();
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(cursor.Fields("radionaam"), std::string("Daan"));
    const UserCursor::Place place = cursor.Where();
    EXPECT_EQ(place.position, 1) << "Carl, Daan, Dirk";
    EXPECT_TRUE(place.after);
    cursor.MoveNext();
    EXPECT_EQ(Id(), 3);
    cursor.MovePrevious();
    cursor.MovePrevious();
    EXPECT_EQ(Id(), 2);
}

TEST_P(CursorTest, FindFirstTakesOnlyAnIdAndLeavesTheCursorWhereItWasWhenNotFound)
{
    cursor.FindFirst("id=2");
    EXPECT_FALSE(cursor.NoMatch());
    EXPECT_EQ(cursor.Fields("radionaam"), std::string("Carl"));
    // A miss sets NoMatch and leaves the current row and its fields unchanged.
    cursor.FindFirst("id=99");
    EXPECT_TRUE(cursor.NoMatch());
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(cursor.Fields("radionaam"), std::string("Carl"));
    // Only id= directly followed by digits is accepted. Another column, extra SQL, an empty value,
    // a trailing semicolon or a blank after the = sign each throw, and the cursor stays where it
    // was.
    for (const char* criterion : {"radionaam='Carl'", "id=2 OR 1=1", "id=", "id=2;", "id= 2"}) {
        EXPECT_THROW(cursor.FindFirst(criterion), DatabaseError) << criterion;
    }
    EXPECT_EQ(Id(), 2);
}

TEST_P(CursorTest, AnEmptyTableHasNoCurrentRowAndANewRowBecomesIt)
{
    // The rows are deleted behind the cursor, so its Refresh finds none.
    Exec("DELETE FROM Users");
    cursor.Refresh();
    EXPECT_TRUE(cursor.Eof());
    UserCursor::Place place = cursor.Where();
    EXPECT_EQ(place.count, 0);
    EXPECT_EQ(place.position, std::nullopt);
    EXPECT_FALSE(place.before || place.after);
    // Moves on an empty table do nothing and throw nothing, but Edit throws because there is no
    // row to edit.
    cursor.MoveNext();
    cursor.MoveLast();
    EXPECT_TRUE(cursor.Eof());
    EXPECT_THROW(cursor.Edit(), DatabaseError);
    // The added row becomes the current one, at position 0 of 1.
    Add("Eerste");
    EXPECT_FALSE(cursor.Eof());
    place = cursor.Where();
    EXPECT_EQ(place.position, 0);
    EXPECT_EQ(place.count, 1);
}

// Nothing the cursor does reads the list of ids: each Refresh of its one row reads one id at most.
TEST_P(CursorTest, ReadsNoListOfIds)
{
    std::string rows;
    // Adds 2000 rows with ids 10 to 2009 and 97 repeating radio names, so many names tie. With the
    // three rows from SetUp the count is 2003.
    for (int id = 10; id < 2010; ++id) {
        rows += (rows.empty() ? "(" : ", (") + std::to_string(id) + ", 'U" + std::to_string(id % 97) + "')";
    }
    Exec("INSERT INTO Users (id, radionaam) VALUES " + rows);
    // IdsRead is a static counter, so the difference across these steps is what they read.
    const std::int64_t before = RecordSource::IdsRead();
    cursor.Refresh();
    cursor.FindFirst("id=1000");
    cursor.Where();
    for (int step = 0; step < 5; ++step) {
        cursor.MoveNext();
        cursor.Where();
    }
    cursor.MoveLast();
    cursor.Where();
    cursor.Edit();
    cursor.Fields("voornaam", std::string("Nieuw"));
    cursor.Update();
    cursor.Where();
    // Twelve ids at most for all these steps, far below the 2003 that reading the whole list would
    // take.
    EXPECT_LE(RecordSource::IdsRead() - before, 12);
    EXPECT_EQ(cursor.Where().count, 2003);
}

} // namespace
} // namespace gb
