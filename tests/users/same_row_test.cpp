/*
 * Tests the rule that a save or delete goes ahead only while the stored row still matches what the
 * editor read, and the change log that records each write. The fixture seeds one user, Bram with
 * id 2, with every column filled and a password scrambled by SysteemEncryptie; Open loads him with
 * logging turned on, and Save performs Edit, writes every field, calls Expect with the row as
 * read, and finishes with Update. Another writer's SQL between the read and the save decides
 * whether a WriteConflict is thrown, listing the differing columns, holding the stored row and
 * carrying a message without passwords. The log's two tables, Wijzigingen and WijzigingKolommen,
 * must appear only when a change is actually stored, and ReadChangeLog filters their entries.
 */
#include "components/encryptie.h"
#include "db/database.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/change_log.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/row_check.h"
#include "users/schema.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <thread>
#include <tuple>

namespace gb {
namespace {

using test::TempFolder;

// Opens the users database of a test, on the engine of the test, and lets it write as another program would.
class SameRowFixture : public testing::Test
{
protected:
    // Pure virtual so that the same fixture serves tests parameterised by engine alone and those
    // parameterised by an engine-and-case tuple.
    virtual db::Engine Engine() const = 0;

    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(Engine());
        database = std::make_unique<test::EngineDatabase>(Engine(), folder.path());
        // Every column is given a value so that a comparison with the row as read covers all of
        // them; the password is stored only in scrambled form.
        Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
             "funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo, aantal_logins) VALUES (2, 'Bram', "
             "'Claes', 'Bram Claes', '-', '-', '-', '-', '0470', '-', '-', '-', '"
             + SysteemEncryptie().Versleutel("geheim") + "', 'DJ-3', '" + Closed + "', '" + Closed + "', '" + Closed
             + "', '" + Closed + "', '" + Closed + "', '" + Closed + "', '" + Closed + "', 4)");
    }

    void Exec(const std::string& sql) const
    {
        // A failure is recorded and the test goes on, so that a test's own checks report what
        // followed.
        try {
            database->Exec(sql);
        } catch (const db::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }

    std::string Query(const std::string& sql) const
    {
        // Rows come back as cells, each followed by "|", with every row ending in "\n", for
        // example "0499|\n"; Null becomes "<null>", and an error becomes "<message>", so that a
        // mismatch shows up in the comparison.
        std::string result;
        try {
            // Opens a fresh connection on every call, so the result reflects what is stored, not
            // what a RecordSource holds.
            const auto db = db::Open(db::Locate(file), db::OpenOptions {});
            const auto query = db->Prepare(sql);
            while (query->Step()) {
                for (int c = 0; c < query->ColumnCount(); ++c) {
                    result += std::string(query->Text(c).value_or("<null>")) + "|";
                }
                result += "\n";
            }
        } catch (const db::Error& error) {
            result = std::string("<") + error.what() + ">";
        }
        return result;
    }

    // How many of the log's two tables the database holds.
    int LogTables() const
    {
        const auto db = db::Open(db::Locate(file), db::OpenOptions {});
        // A table with no columns counts as absent.
        return (db->Columns("Wijzigingen").empty() ? 0 : 1) + (db->Columns("WijzigingKolommen").empty() ? 0 : 1);
    }

    // Bram, opened as a writer opens him, logging as `program`.
    void Open(RecordSource& users, const char* program = "test") const
    {
        users.DatabaseName(file);
        users.Statement(sql::ById);
        // Logging is set before Refresh, with the program, login and host that every log entry
        // then carries.
        users.LogChanges({program, "piet", "studio1"}, &SysteemEncryptie());
        users.Refresh();
        users.FindFirst("id=2");
        // An ASSERT in this helper only ends the helper; the calling test carries on.
        ASSERT_FALSE(users.NoMatch());
    }

    // Saves `values` over Bram as the editor does: every written column, the row as read expected.
    void Save(RecordSource& users, const ReadRow& asRead,
              const std::vector<std::pair<std::string, std::string>>& values)
    {
        users.Edit();
        // Writing back every column as read first makes the pending row complete; the values
        // passed in then override some of them.
        for (const auto& [column, value] : asRead) {
            users.Fields(column, value);
        }
        for (const auto& [column, value] : values) {
            users.Fields(column, value);
        }
        // Update compares the stored row with `asRead` and refuses when they differ.
        users.Expect(asRead);
        users.Update();
    }

    // 24 zeros, written to each of the seven day columns.
    static inline const std::string Closed = std::string(24, '0');
    TempFolder folder;
    std::string file = folder.file("users.mdb");
    std::unique_ptr<test::EngineDatabase> database;
};

// The rule and the log on each engine.
class SameRowTest : public SameRowFixture, public testing::WithParamInterface<db::Engine>
{
protected:
    db::Engine Engine() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Engines, SameRowTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

// What another writer does between our read and our save, and the columns our save then finds changed.
struct RaceCase
{
    const char* name;
    std::string theirs; // SQL of the other writer
    std::vector<std::string> conflicting; // columns in the question, in column order
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RaceTest : public SameRowFixture, public testing::WithParamInterface<std::tuple<db::Engine, RaceCase>>
{
protected:
    db::Engine Engine() const override { return std::get<0>(GetParam()); }
    const RaceCase& Case() const { return std::get<1>(GetParam()); }
};

TEST_P(RaceTest, ASaveWritesOnlyWhileTheRowIsAsItWasRead)
{
    RecordSource users;
    Open(users);
    // Taken before the other writer acts, as an editor's form would hold it.
    const ReadRow asRead = users.CurrentRow();
    Exec(Case().theirs);
    // The whole table after the other writer, so that a refused save can be shown to have written
    // nothing.
    const std::string afterThem = Query("SELECT * FROM Users");
    const bool conflict = !Case().conflicting.empty();
    try {
        // A conflict is expected exactly when the case lists conflicting columns.
        Save(users, asRead, {{"gsm", "0499"}});
        EXPECT_FALSE(conflict) << "the save went ahead over another writer's change";
        EXPECT_EQ(Query("SELECT gsm FROM Users WHERE id = 2"), "0499|\n");
    } catch (const WriteConflict& error) {
        ASSERT_TRUE(conflict) << error.what();
        std::vector<std::string> columns;
        for (const auto& difference : error.differences()) {
            columns.push_back(difference.column);
        }
        EXPECT_EQ(columns, Case().conflicting);
        EXPECT_EQ(Query("SELECT * FROM Users"), afterThem) << "a refused save wrote";
        EXPECT_EQ(error.id(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RaceTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(
            RaceCase {"names_and_level",
                      "UPDATE Users SET voornaam = 'Abraham', level = 'BOSS' WHERE id = 2",
                      {"voornaam", "level"}},
            RaceCase {"same_column", "UPDATE Users SET gsm = '0471' WHERE id = 2", {"gsm"}},
            RaceCase {"login_counters_only",
                      "UPDATE Users SET aantal_logins = 5, laatste_login = '2026-12-13 04:00:00' WHERE id = 2",
                      {}},
            RaceCase {"same_password_scrambled_anew",
                      "UPDATE Users SET paswoord = '" + SysteemEncryptie().Versleutel("geheim") + "' WHERE id = 2",
                      {}},
            RaceCase {"other_password",
                      "UPDATE Users SET paswoord = '" + SysteemEncryptie().Versleutel("anders") + "' WHERE id = 2",
                      {"paswoord"}},
            RaceCase {"nothing", "SELECT 1", {}})),
    [](const auto& info) { return test::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

TEST_P(SameRowTest, TheQuestionNamesTheUserAndOldTheirsAndOursButNoPassword)
{
    RecordSource users;
    Open(users);
    const ReadRow asRead = users.CurrentRow();
    // Changes both a plain column and the password, so the message must show one and hide the
    // other.
    Exec("UPDATE Users SET voornaam = 'Abraham', paswoord = '" + SysteemEncryptie().Versleutel("anders")
         + "' WHERE id = 2");
    try {
        Save(users, asRead, {{"voornaam", "Bram"}, {"gsm", "0499"}});
        FAIL() << "no conflict";
    } catch (const WriteConflict& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("Gebruiker \"Bram Claes\" (id 2)"), std::string::npos) << text;
        // Each differing column shows its value as read, as now stored, and as about to be saved,
        // in that order.
        EXPECT_NE(text.find("voornaam: \"Bram\" / \"Abraham\" / \"Bram\""), std::string::npos) << text;
        EXPECT_NE(text.find("paswoord: het paswoord is gewijzigd"), std::string::npos) << text;
        EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
        EXPECT_EQ(text.find("anders"), std::string::npos) << text;
        // Neither plain password appears, nor the text "v1:".
        EXPECT_EQ(text.find("v1:"), std::string::npos) << text;
        // Ours over theirs: expecting the row as it is now, the save goes ahead.
        Save(users, error.stored(), {{"voornaam", "Bram"}, {"gsm", "0499"}});
        EXPECT_EQ(Query("SELECT voornaam, gsm FROM Users WHERE id = 2"), "Bram|0499|\n");
    }
}

TEST_P(SameRowTest, ARowDeletedMeanwhileKeepsItsOwnMessage)
{
    RecordSource users;
    Open(users);
    const ReadRow asRead = users.CurrentRow();
    Exec("DELETE FROM Users WHERE id = 2");
    try {
        Save(users, asRead, {{"gsm", "0499"}});
        FAIL() << "saved a deleted user";
    } catch (const WriteConflict&) {
        FAIL() << "a deleted user is no conflict";
    } catch (const DatabaseError& error) {
        // A row deleted in the meantime gives NoCurrentRow and its own message, not a
        // WriteConflict listing differences.
        EXPECT_EQ(error.kind(), DatabaseError::Kind::NoCurrentRow);
        EXPECT_NE(std::string(error.what()).find("intussen verwijderd"), std::string::npos);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM Users"), "0|\n");
}

TEST_P(SameRowTest, ADeleteRefusesAUserChangedSinceItWasRead)
{
    RecordSource users;
    Open(users);
    // Delete checks the expected row too, and leaves the row alone when it has changed.
    users.Expect(users.CurrentRow());
    Exec("UPDATE Users SET level = 'BOSS' WHERE id = 2");
    EXPECT_THROW(users.Delete(), WriteConflict);
    EXPECT_EQ(Query("SELECT level FROM Users WHERE id = 2"), "BOSS|\n");
}

// Adding, changing and deleting are each logged once, in the transaction of the change, with who and what; a
// save that changes nothing is not logged; no password text, plain or scrambled, reaches the log.
TEST_P(SameRowTest, EveryChangeIsLoggedOnceWithoutPasswords)
{
    const std::string oldScrambled = Query("SELECT paswoord FROM Users WHERE id = 2");
    RecordSource users;
    Open(users, "gebruikersbeheer");
    // Saving the row as read changes nothing, so neither log table may be made.
    Save(users, users.CurrentRow(), {});
    EXPECT_EQ(LogTables(), 0) << "a save without change made the log";
    users.Resync();
    Save(users, users.CurrentRow(),
         {{"gsm", "0499"}, {"level", "BOSS"}, {"paswoord", SysteemEncryptie().Versleutel("nieuwgeheim")}});
    users.AddNew();
    users.Fields("radionaam", "Nina");
    users.Fields("paswoord", SysteemEncryptie().Versleutel("ninapas"));
    users.Update();
    users.FindFirst("id=2");
    users.Delete();

    // Entries come back newest first: the delete, then the add, then the change.
    const std::vector<LoggedChange> log = ReadChangeLog(file, {});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].action, "verwijderd");
    EXPECT_EQ(log[0].radionaam, "Bram Claes");
    EXPECT_EQ(log[1].action, "toegevoegd");
    EXPECT_EQ(log[1].radionaam, "Nina");
    EXPECT_EQ(log[2].action, "gewijzigd");
    EXPECT_EQ(log[2].userId, 2);
    // Changed columns appear in table order, the password only as "paswoord gewijzigd".
    EXPECT_EQ(DescribeColumns(log[2].columns),
              "gsm: \"0470\" -> \"0499\"; paswoord gewijzigd; level: \"DJ-3\" -> "
              "\"BOSS\"");
    for (const LoggedChange& change : log) {
        EXPECT_EQ(change.program, "gebruikersbeheer");
        EXPECT_EQ(change.login, "piet");
        EXPECT_EQ(change.host, "studio1");
        EXPECT_EQ(change.when.size(), 25u) << change.when; // 2026-12-13T05:12:03+01:00
    }
    const std::string everything = Query("SELECT * FROM Wijzigingen") + Query("SELECT * FROM WijzigingKolommen");
    for (const std::string secret : {"geheim", "nieuwgeheim", "ninapas", "v1:"}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " in\n" << everything;
    }
    // The stored old scramble comes back from Query with "|\n" appended; its first 20 characters
    // must not appear in the log either.
    EXPECT_EQ(everything.find(oldScrambled.substr(0, 20)), std::string::npos);
}

TEST_P(SameRowTest, AChangeRefusedForAConflictIsNotLogged)
{
    RecordSource users;
    Open(users);
    const ReadRow asRead = users.CurrentRow();
    Exec("UPDATE Users SET gsm = '0471' WHERE id = 2");
    EXPECT_THROW(Save(users, asRead, {{"gsm", "0499"}}), WriteConflict);
    EXPECT_TRUE(ReadChangeLog(file, {}).empty());
}

// Two writers whose first changes meet on a database without a log each make it: both changes are stored and
// logged, whichever makes the tables.
TEST_P(SameRowTest, TwoFirstChangesAtOnceAreBothStoredAndLogged)
{
    Exec("INSERT INTO Users (id, radionaam, gsm) VALUES (3, 'Nina', '0480')");
    // Each save uses its own RecordSource and reports failures through ADD_FAILURE, since an
    // exception escaping the thread would end the whole program.
    const auto save = [this](int id, const std::string& gsm) {
        try {
            RecordSource users;
            users.DatabaseName(file);
            users.Statement(sql::ById);
            users.LogChanges({"test", "piet", "studio" + std::to_string(id)}, &SysteemEncryptie());
            users.Refresh();
            users.FindFirst("id=" + std::to_string(id));
            users.Edit();
            users.Fields("gsm", gsm);
            users.Update();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "user " << id << ": " << error.what();
        }
    };
    // Dropping the log tables at the end of each round makes both writers of the next round meet a
    // database without a log again.
    for (int round = 0; round < 8; ++round) {
        const std::string gsm = "049" + std::to_string(round);
        std::thread other(save, 3, gsm);
        save(2, gsm);
        other.join();
        // Both users got the round's gsm.
        EXPECT_EQ(Query("SELECT gsm FROM Users ORDER BY id"), gsm + "|\n" + gsm + "|\n");
        // Both changes were logged, whichever writer made the tables.
        EXPECT_EQ(ReadChangeLog(file, {}).size(), 2u) << "round " << round;
        Exec("DROP TABLE WijzigingKolommen; DROP TABLE Wijzigingen");
    }
}

// Opening, reading and reading the log never make the log's tables; the filters pick by user and by day.
TEST_P(SameRowTest, ReadingNeverMakesTheLogAndFiltersPickTheirChanges)
{
    {
        // The block ends the first cursor before the tables are counted.
        RecordSource users;
        Open(users);
        EXPECT_TRUE(ReadChangeLog(file, {}).empty());
    }
    // Opening and reading, ReadChangeLog included, made no table.
    EXPECT_EQ(LogTables(), 0);
    RecordSource users;
    Open(users);
    Save(users, users.CurrentRow(), {{"gsm", "0499"}});
    users.AddNew();
    users.Fields("radionaam", "Nina");
    users.Update();
    // Filters: by user id, by radio name regardless of case ("NINA" finds "Nina"), and from a day
    // onward.
    EXPECT_EQ(ReadChangeLog(file, {.userId = 2}).size(), 1u);
    EXPECT_EQ(ReadChangeLog(file, {.radionaam = "NINA"}).size(), 1u);
    EXPECT_EQ(ReadChangeLog(file, {.since = "2000-01-01"}).size(), 2u);
    EXPECT_EQ(ReadChangeLog(file, {.since = "2999-01-01"}).size(), 0u);
}

} // namespace
} // namespace gb
