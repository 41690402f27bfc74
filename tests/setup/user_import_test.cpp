/*
 * Tests reading an export file back into a users database. PlanImport reads the file and compares
 * each line with the stored users into an ImportPlan: users to add or change, lines it refuses
 * and, when all users are replaced, users to remove. It writes nothing. ApplyImport then writes
 * that plan and fails as a whole when the database has moved on since the plan was made.
 * ImportFixture stores users the way the editor does and writes the import file beside the
 * database. ImportTest and EngineCaseTest repeat each case on every engine, while ImportFileTest
 * and DamageTest stay on SQLite. State lets a test prove that a refused or failed import left the
 * database as it was.
 */
#include "components/encryptie.h"
#include "components/file_error.h"
#include "editor/schedule.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "support/engines.h"
#include "support/no_access.h"
#include "support/temp_folder.h"
#include "users/change_log.h"
#include "users/database_error.h"
#include "users/migrate.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <tuple>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The same day pattern the export test uses, 24 characters of "0" or "1".
const std::string Monday = "000000001111111111000000";
// ClosedDay as a std::string, so it can be concatenated and compared.
const std::string Closed(ClosedDay);

using Fields = std::array<std::string, ExportFieldCount>;

// The fields of a user as the export writes them.
Fields UserFields(const std::string& radionaam, const std::string& password = "geheim")
{
    // The fields in the export's order, as the tests below index them: 0 first name, 1 last name,
    // 2 radio name, 3 address, 7 gsm, 10 remark, 11 password, 12 level, and 13 to 19 the days from
    // "ma" to "zo".
    return {"Aa", "Bb",     radionaam, "Straat 1", "-",    "Gent", "-",    "-",    "-",    "-",
            "-",  password, "DJ-1",    Monday,     Closed, Closed, Closed, Closed, Closed, Closed};
}

// Takes the fields by value and returns the copy, so calls nest: With(With(f, 10, r), 0, n) sets
// two fields of one copy.
Fields With(Fields fields, std::size_t field, const std::string& value)
{
    fields[field] = value;
    return fields;
}

// One user's export line, with its CR LF, made by the export's own writer.
std::string Line(const Fields& fields)
{
    std::string line;
    SchrijfExport(fields, line);
    return line;
}

// Quotes a value for SQL by doubling each single quote: O'Neil becomes 'O''Neil'.
std::string Sql(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? "''" : std::string(1, c);
    }
    return quoted + "'";
}

// Every index of the users table: name and statement, one line each.
std::string Indexes(const std::string& database)
{
    // Reads each engine's own catalog. Sorting by name keeps the text stable, so two calls can be
    // compared as strings.
    const auto db = db::Open(db::Locate(database), db::OpenOptions {});
    const auto query = db->Prepare(db->engine() == db::Engine::PostgreSQL
                                       ? "SELECT indexname, indexdef FROM pg_indexes WHERE tablename = 'users' "
                                         "AND schemaname = current_schema() ORDER BY indexname"
                                       : "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                         "'Users' ORDER BY name");
    std::string indexes;
    while (query->Step()) {
        // A Null name or statement reads as empty rather than ending the string.
        indexes += std::string(query->Text(0).value_or("")) + ": " + std::string(query->Text(1).value_or("")) + "\n";
    }
    return indexes;
}

// A users database with a few users as the editor stores them, and an import file beside it; on SQLite unless the
// suite runs on each engine.
class ImportFixture : public testing::Test
{
protected:
    virtual db::Engine Engine() const { return db::Engine::SQLite; }

    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(Engine());
        // The database is made in `data`, beside the import file that Plan writes.
        engine = std::make_unique<test::EngineDatabase>(Engine(), data.path());
    }

    void Exec(const std::string& sql) const { engine->Exec(sql); }

    // Stores a user the way the editor does, with 7 logins.
    void Store(long long id, const Fields& fields) const
    {
        std::string values = std::to_string(id);
        for (std::size_t column = 0; column < fields.size(); ++column) {
            values += ", "
                + Sql(column == PasswordColumn ? SysteemEncryptie().Versleutel(fields[column]) : fields[column]);
        }
        std::string columns = "\"id\"";
        for (std::size_t column = 0; column < SavedColumnCount; ++column) {
            columns += ", \"" + std::string(UserColumns[column]) + "\"";
        }
        Exec("INSERT INTO Users (" + columns + ", aantal_logins, laatste_login) VALUES (" + values
             + ", 7, '2026-12-01 20:00:00')");
    }

    // A fresh RecordSource each time, so the value is read from the database as it is now. "(geen
    // gebruiker)" for a missing id and "(Null)" for Null are sentinels that no stored test value
    // equals.
    std::string Column(long long id, const std::string& column) const
    {
        RecordSource users;
        users.DatabaseName(database);
        users.Statement(sql::ById);
        users.Refresh();
        users.FindFirst("id=" + std::to_string(id));
        if (users.NoMatch()) {
            return "(geen gebruiker)";
        }
        return users.Fields(column).value_or("(Null)");
    }

    // Writes `content` to the fixture's import file and plans it against the fixture database,
    // without applying anything.
    ImportPlan Plan(const std::string& content, bool replaceAll = false) const
    {
        WriteFile(file, content);
        return PlanImport(file, database, SysteemEncryptie(), replaceAll);
    }

    // What the database holds: the file, byte for byte, on SQLite; every user and the change log on a server (whose
    // id sequence may have moved on: an id taken by a failed save is never given again).
    std::string State() const
    {
        // On SQLite the whole file is compared, so any write at all, even one that changes no row,
        // would show.
        if (Engine() == db::Engine::SQLite) {
            return ReadFile(database);
        }
        const UsersDigest users = DigestUsers(database);
        const LogDigest log = DigestChangeLog(database);
        return std::to_string(users.count) + " " + users.checksum + " " + std::to_string(log.changes) + " "
            + log.checksum;
    }

    // How a failure names the database: its file, or on a server the server and the database.
    std::string Where() const
    {
        // The quoted path, the way an error text is expected to quote it.
        if (Engine() == db::Engine::SQLite) {
            return "\"" + database + "\"";
        }
        return db::Open(db::Locate(database), db::OpenOptions {})->Location();
    }

    TempFolder data;
    std::string database = data.file("users.mdb");
    // The import file sits in the same temporary folder as the database.
    std::string file = data.file("users.exp");
    std::unique_ptr<test::EngineDatabase> engine;
};

// About the file users.mdb itself, or about no database at all: on SQLite.
class ImportFileTest : public ImportFixture
{
};

// The same on each engine.
class ImportTest : public ImportFixture, public testing::WithParamInterface<db::Engine>
{
protected:
    db::Engine Engine() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Engines, ImportTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

// A table of cases, each on each engine.
template<class Case>
class EngineCaseTest : public ImportFixture, public testing::WithParamInterface<std::tuple<db::Engine, Case>>
{
protected:
    // The parameter is a tuple of engine and case: the engine decides where SetUp makes the
    // database.
    db::Engine Engine() const override { return std::get<0>(this->GetParam()); }
    // The case half of the parameter, for the test bodies.
    const Case& Param() const { return std::get<1>(this->GetParam()); }
};

// The name of a case on an engine, for INSTANTIATE_TEST_SUITE_P.
struct EngineCaseName
{
    // For example, the engine's name, an underscore, then the case name, so each instance is named
    // by both.
    template<class Case> std::string operator()(const testing::TestParamInfo<std::tuple<db::Engine, Case>>& info) const
    {
        return test::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    }
};

// The radio names of the planned users, in plan order, for comparing with a list.
std::vector<std::string> Names(const ImportPlan& plan)
{
    std::vector<std::string> names;
    for (const ImportItem& item : plan.items) {
        names.push_back(item.radionaam);
    }
    return names;
}

// Every byte from 0 to 255 is tried on its own.
TEST(FromWindows1252, EveryDefinedByteComesBackThroughTheExportEncoding)
{
    // These bytes must decode to one fixed three-byte sequence instead of coming back; every other
    // byte must survive FromWindows1252 followed by ToWindows1252.
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    for (int byte = 0; byte < 256; ++byte) {
        const std::string original(1, static_cast<char>(byte));
        const std::string utf8 = FromWindows1252(original);
        if (undefined.find(original) != std::string::npos) {
            EXPECT_EQ(utf8, "\xEF\xBF\xBD") << "byte " << byte;
        } else {
            EXPECT_EQ(ToWindows1252(utf8), original) << "byte " << byte;
        }
    }
    // One mixed sample checked against exact UTF-8, with ASCII such as ";" and "A" left as it is.
    EXPECT_EQ(FromWindows1252("\x80 \xE9\xEB\xE7 \x9F;A"), "\xE2\x82\xAC \xC3\xA9\xC3\xAB\xC3\xA7 \xC5\xB8;A");
}

// The remark of id 3 holds ";" and two CR LF line breaks. Id 5 has a non-ASCII password and last
// name, and id 9 has a remark that is only a line break. All must survive export, import into a
// new database, and export again.
TEST_P(ImportTest, ExportImportExportGivesTheSameBytes)
{
    Store(3, With(With(UserFields("\xC3\x89mile"), 10, "een; twee\r\ndrie;\r\n;vier"), 0, "Fran\xC3\xA7ois"));
    Store(5, With(With(UserFields("No\xC3\xABl", "g\xC3\xA9heim"), 3, "-"), 1, "Ze\xC3\xABl"));
    Store(9, With(With(UserFields("Nachtuil"), 10, "\r\n"), 14, std::string(24, '1')));
    TempFolder first;
    RecordSource users;
    users.DatabaseName(database);
    users.Statement(sql::ById);
    // The source is not refreshed here; the export reads the rows itself.
    ASSERT_EQ(ExportUsers(users, SysteemEncryptie(), first.path()), ExportResult::Written);
    const std::string exported = ReadFile(ExportFile(first.path()));

    TempFolder other;
    // A second, empty database of the same engine to import into.
    const test::EngineDatabase otherDatabase(Engine(), other.path());
    const std::string empty = otherDatabase.file();
    // Recorded so the indexes after the import can be compared with those before; the radio name
    // index must exist to start with.
    const std::string indexes = Indexes(empty);
    ASSERT_NE(indexes.find("sers_radionaam: CREATE INDEX"), std::string::npos) << indexes;
    const ImportPlan plan = PlanImport(ExportFile(first.path()), empty, SysteemEncryptie(), false);
    EXPECT_TRUE(plan.refused.empty()) << DescribePlan(plan);
    EXPECT_EQ(Names(plan), (std::vector<std::string> {"\xC3\x89mile", "No\xC3\xABl", "Nachtuil"}));
    EXPECT_EQ(plan.items[1].line, 4) << "the remark of the first user takes three lines";
    // CurrentAuthor gives the import's author for the change log, under the name of this test
    // program.
    const ImportCounts counts = ApplyImport(plan, empty, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(counts.added, 3);
    // After 3 rows are added, the set of indexes and their statements must be what it was.
    EXPECT_EQ(Indexes(empty), indexes) << "the indexes are made again after the rows";

    TempFolder second;
    RecordSource imported;
    imported.DatabaseName(empty);
    imported.Statement(sql::ById);
    ASSERT_EQ(ExportUsers(imported, SysteemEncryptie(), second.path()), ExportResult::Written);
    // Byte-for-byte equality shows that nothing was lost or changed in the round trip.
    EXPECT_EQ(ReadFile(ExportFile(second.path())), exported);
}

TEST_P(ImportTest, LinesEndedByLineFeedsAloneAreReadAndTheRemarkKeepsItsLineBreaks)
{
    std::string content = Line(With(UserFields("Aa Bb"), 10, "een\r\ntwee")) + Line(UserFields("Cc"));
    std::erase(content, '\r');
    const ImportPlan plan = Plan(content);
    ASSERT_EQ(Names(plan), (std::vector<std::string> {"Aa Bb", "Cc"}));
    EXPECT_EQ(plan.items[1].line, 3);
    ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    // Read back from the database, the remark's break is a single LF.
    EXPECT_EQ(Column(1, "opmerking"), "een\ntwee") << "stored as the editor stores a line break";
}

TEST_P(ImportTest, TheLastLineNeedsNoLineEnd)
{
    const std::string line = Line(UserFields("Aa Bb"));
    // Drops the whole CR LF, then only the LF, leaving a stray CR; both endings must be accepted
    // for the last record.
    for (const std::string& content : {line.substr(0, line.size() - 2), line.substr(0, line.size() - 1)}) {
        const ImportPlan plan = Plan(Line(UserFields("Cc")) + content);
        EXPECT_TRUE(plan.refused.empty()) << DescribePlan(plan);
        EXPECT_EQ(Names(plan), (std::vector<std::string> {"Cc", "Aa Bb"}));
    }
}

// Blanks around a value are trimmed, and a value of blanks only becomes "-" in the address and
// postcode. The password is trimmed before it is scrambled. A new user has no login count.
TEST_P(ImportTest, ValuesAreStoredAsTheEditorStoresThem)
{
    Fields fields = UserFields("  Aa Bb ");
    fields[0] = " Aa ";
    fields[3] = "   ";
    fields[4] = " ";
    fields[11] = " geheim ";
    fields[15] = " " + Closed + " ";
    ApplyImport(Plan(Line(fields)), database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(Column(1, "voornaam"), "Aa");
    EXPECT_EQ(Column(1, "radionaam"), "Aa Bb");
    EXPECT_EQ(Column(1, "adres"), "-");
    EXPECT_EQ(Column(1, "postcode"), "-");
    EXPECT_EQ(Column(1, "vr"), Closed);
    EXPECT_EQ(SysteemEncryptie().Ontsleutel(Column(1, "paswoord")), "geheim");
    EXPECT_EQ(Column(1, "aantal_logins"), "(Null)");
}

// One file that must be refused: the file line and reason expected, and the users still planned
// despite the refusal.
struct RefusalCase
{
    const char* name;
    std::string content;
    int line;
    std::string reason;
    std::vector<std::string> planned; // the users the plan still holds
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusalTest : public EngineCaseTest<RefusalCase>
{
};

// The database holds "Dubbel" twice, as another program may have stored it.
TEST_P(RefusalTest, RefusesTheRecordWithItsLineAndWritesNothing)
{
    // Equal apart from case, so a name in the file matching them cannot pick one user.
    Store(4, UserFields("Dubbel"));
    Store(6, UserFields("DUBBEL"));
    // Taken before planning; planning must write nothing, even when it refuses a line.
    const std::string before = State();
    const ImportPlan plan = Plan(Param().content);
    ASSERT_EQ(plan.refused.size(), 1u) << DescribePlan(plan);
    EXPECT_EQ(plan.refused[0].line, Param().line);
    EXPECT_EQ(plan.refused[0].reason, Param().reason);
    EXPECT_EQ(Names(plan), Param().planned);
    EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(
            RefusalCase {"too_few_separators",
                         "Aa;Bb;Aa Bb;x;x;x;x;x;x;x\r\n" + Line(UserFields("Cc")),
                         1,
                         "te weinig velden (10 van de 20)",
                         {"Cc"}},
            RefusalCase {"unfinished_at_the_end",
                         Line(UserFields("Cc")) + "\r\n" + Line(UserFields("Dd")).substr(0, 60) + "\r\n",
                         3,
                         "onvolledig: 14 van de 20 velden, en het bestand eindigt voor de gebruiker af is",
                         {"Cc"}},
            RefusalCase {
                "no_first_name", Line(With(UserFields("Cc"), 0, "   ")), 1, "Voornaam moet ingevuld worden", {}},
            RefusalCase {"no_last_name", Line(With(UserFields("Cc"), 1, "")), 1, "Achternaam moet ingevuld worden", {}},
            RefusalCase {"no_radio_name", Line(UserFields(" ")), 1, "Radionaam moet ingevuld worden", {}},
            RefusalCase {"no_level", Line(With(UserFields("Cc"), 12, " ")), 1, "Kies een toegangsniveau", {}},
            RefusalCase {"no_password", Line(UserFields("Cc", " ")), 1, "Paswoord moet ingevuld worden", {}},
            RefusalCase {"short_day",
                         Line(UserFields("Cc")) + Line(With(UserFields("Dd"), 15, "0101")),
                         2,
                         "het veld wo bevat geen 24 tekens \"0\" of \"1\"",
                         {"Cc"}},
            RefusalCase {"day_of_other_characters",
                         Line(With(UserFields("Cc"), 19, std::string(23, '0') + "2")),
                         1,
                         "het veld zo bevat geen 24 tekens \"0\" of \"1\"",
                         {}},
            RefusalCase {"name_twice_in_the_file",
                         Line(UserFields("Cc Dd")) + Line(UserFields("cc dd ")),
                         2,
                         "radionaam \"cc dd\" staat al op regel 1",
                         {"Cc Dd"}},
            RefusalCase {"refused_line_claims_no_name",
                         Line(With(UserFields("Cc"), 15, "x")) + Line(UserFields("cc")),
                         1,
                         "het veld wo bevat geen 24 tekens \"0\" of \"1\"",
                         {"cc"}},
            RefusalCase {"name_of_two_stored_users",
                         Line(UserFields("Cc")) + Line(UserFields("dubbel")),
                         2,
                         "radionaam \"dubbel\" hoort bij meer dan een gebruiker (id 4, 6)",
                         {"Cc"}})),
    EngineCaseName());

// Damaged files: lines cut short, joined, given extra fields or other line ends. A line that is no whole user is
// refused on its own, with its number, and never lends its fields to the user on the next line.
struct DamageCase
{
    // The case name, shown in test names and failure output.
    const char* name;
    std::string content;
    // The file lines expected to be refused, in order.
    std::vector<int> refusedLines;
    std::vector<std::string> planned; // the users the plan holds, each with its own values only
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// The same radio name as stored id 1, with a new password and remark, so planning Dj means
// changing id 1.
const Fields Dj = With(UserFields("Aa Bb", "nieuw"), 10, "vaste dj");
// A new user with every day field all ones and level "BOSS", matching no stored user.
const Fields Boss = {"Ee",
                     "Ff",
                     "Ee Ff",
                     "-",
                     "-",
                     "-",
                     "-",
                     "-",
                     "-",
                     "-",
                     "-",
                     "baas",
                     "BOSS",
                     "111111111111111111111111",
                     "111111111111111111111111",
                     "111111111111111111111111",
                     "111111111111111111111111",
                     "111111111111111111111111",
                     "111111111111111111111111",
                     "111111111111111111111111"};
// A new user whose remark holds a line break and a ";", so one whole record spans two file lines.
const Fields Remarked = With(UserFields("Gg Hh", "gg"), 10, "eerste regel\ntweede; met puntkomma");

// The first `fields` fields of a user's line, without a line end.
std::string Cut(const Fields& user, int fields)
{
    const std::string line = Line(user);
    std::size_t at = 0;
    for (int i = 0; i < fields; ++i) {
        at = line.find(';', at) + 1;
    }
    return line.substr(0, at - 1);
}

// The user's line with its CR LF replaced by `end`, which may be empty to join it with the next
// line.
std::string WithEnd(const Fields& user, const std::string& end)
{
    const std::string line = Line(user);
    return line.substr(0, line.size() - 2) + end;
}

// About reading damaged files: on SQLite.
class DamageTest : public ImportFixture, public testing::WithParamInterface<DamageCase>
{
};

// Stored id 1 is the Dj user with its old values, and id 2 is a user that no file names.
TEST_P(DamageTest, RefusesDamagedLinesOneByOneAndMergesNoUsers)
{
    Store(1, UserFields("Aa Bb"));
    Store(2, UserFields("Cc Dd"));
    const ImportPlan plan = Plan(GetParam().content);
    const std::string described = DescribePlan(plan);
    std::vector<int> refused;
    for (const RefusedLine& line : plan.refused) {
        refused.push_back(line.line);
        // A refused entry covers exactly one file line, and the description quotes it with its
        // number and reason.
        EXPECT_EQ(line.lines, 1) << described;
        EXPECT_NE(described.find("regel " + std::to_string(line.line) + ": " + line.reason), std::string::npos)
            << described;
    }
    EXPECT_EQ(refused, GetParam().refusedLines) << described;
    EXPECT_EQ(RefusedLineCount(plan), static_cast<int>(GetParam().refusedLines.size()));
    ASSERT_EQ(Names(plan), GetParam().planned) << described;
    // Every planned user must carry exactly its own fields; a value from a cut neighbour would
    // show up as a mismatch here.
    const std::map<std::string, Fields> users = {{"Aa Bb", Dj}, {"Ee Ff", Boss}, {"Gg Hh", Remarked}};
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const Fields& own = users.at(plan.items[i].radionaam);
        for (std::size_t column = 0; column < SavedColumnCount; ++column) {
            // plan.values holds the values as read from the file, the password in plain text,
            // compared column by column.
            EXPECT_EQ(plan.values[i][column], own[column]) << plan.items[i].radionaam << ": " << UserColumns[column];
        }
    }
    ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    // Id 2 is in no file, so the import must leave its remark and level alone.
    EXPECT_EQ(Column(2, "opmerking"), "-");
    EXPECT_EQ(Column(2, "level"), "DJ-1") << "a user the file does not name stays as it was";
    const bool djPlanned = std::ranges::find(GetParam().planned, "Aa Bb") != GetParam().planned.end();
    // Id 1 takes Dj's password and remark only when Dj was planned; otherwise it keeps its stored
    // values.
    EXPECT_EQ(SysteemEncryptie().Ontsleutel(Column(1, "paswoord")), djPlanned ? "nieuw" : "geheim");
    EXPECT_EQ(Column(1, "level"), "DJ-1");
    EXPECT_EQ(Column(1, "opmerking"), djPlanned ? "vaste dj" : "-");
}

// Each case is one damaged file: cut, joined, split, or ended by a CR or an LF alone. In
// "line_break_in_the_password", the password is split over two lines, which only a remark may be,
// so both lines are refused. A lone LF or lone CR still ends a line, so those cases plan both
// users.
INSTANTIATE_TEST_SUITE_P(
    Files, DamageTest,
    testing::Values(
        DamageCase {"cut_after_15_fields_before_a_whole_line", Cut(Dj, 15) + "\r\n" + Line(Boss), {1}, {"Ee Ff"}},
        DamageCase {"cut_after_5_fields", Cut(Dj, 5) + "\r\n" + Line(Boss), {1}, {"Ee Ff"}},
        DamageCase {"cut_before_the_last_day", Cut(Dj, 19) + "\r\n" + Line(Boss), {1}, {"Ee Ff"}},
        DamageCase {"cut_before_a_user_whose_remark_has_lines", Cut(Dj, 13) + "\r\n" + Line(Remarked), {1}, {"Gg Hh"}},
        DamageCase {
            "cut_before_a_cut_user", Cut(Dj, 15) + "\r\n" + Cut(Boss, 12) + "\r\n" + Line(Remarked), {1, 2}, {"Gg Hh"}},
        DamageCase {"cut_with_its_rest_on_the_next_line",
                    Cut(Dj, 14) + "\r\n" + Line(Dj).substr(Cut(Dj, 14).size() + 1) + Line(Boss),
                    {1, 2},
                    {"Ee Ff"}},
        DamageCase {"line_break_in_the_password",
                    Cut(Dj, 11) + ";nie\r\nuw" + Line(Dj).substr(Cut(Dj, 12).size()) + Line(Boss),
                    {1, 2},
                    {"Ee Ff"}},
        DamageCase {"a_name_alone", "Aa Bb\r\n" + Line(Boss), {1}, {"Ee Ff"}},
        DamageCase {"cut_before_a_line_of_nine_separators",
                    Cut(Dj, 11) + "\r\na;b;c;d;e;f;g;h;i;j\r\n" + Line(Boss),
                    {1, 2},
                    {"Ee Ff"}},
        DamageCase {"extra_field_at_the_end", WithEnd(Dj, ";x\r\n") + Line(Boss), {1}, {"Ee Ff"}},
        DamageCase {"extra_day", WithEnd(Dj, ";" + Closed + "\r\n") + Line(Boss), {1}, {"Ee Ff"}},
        DamageCase {"two_lines_joined", WithEnd(Dj, "") + Line(Boss), {1}, {}},
        DamageCase {"two_lines_joined_by_a_blank", WithEnd(Dj, " ") + Line(Boss), {1}, {}},
        DamageCase {"line_feed_without_carriage_return", WithEnd(Dj, "\n") + Line(Boss), {}, {"Aa Bb", "Ee Ff"}},
        DamageCase {"carriage_return_alone", WithEnd(Dj, "\r") + Line(Boss), {}, {"Aa Bb", "Ee Ff"}},
        DamageCase {"cut_last_line", Line(Boss) + Cut(Dj, 15), {2}, {"Ee Ff"}},
        DamageCase {"cut_last_line_with_its_carriage_return", Line(Boss) + Cut(Dj, 15) + "\r", {2}, {"Ee Ff"}},
        DamageCase {"cut_last_line_after_its_remark", Line(Boss) + Cut(Dj, 11) + "\r\n", {2}, {"Ee Ff"}},
        DamageCase {"remark_over_lines_between_whole_users",
                    Line(Boss) + Line(Remarked) + Line(Dj),
                    {},
                    {"Ee Ff", "Gg Hh", "Aa Bb"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ImportTest, TheReasonsOfDamagedLinesSayWhatIsWrong)
{
    // The file has six lines: a cut Dj, Boss, Dj joined with Boss, Dj with an extra field, the
    // single word "kort", and a cut Boss with no line end.
    const ImportPlan plan = Plan(Cut(Dj, 15) + "\r\n" + Line(Boss) + WithEnd(Dj, "") + Line(Boss)
                                 + WithEnd(Dj, ";x\r\n") + "kort\r\n" + Cut(Boss, 12));
    std::vector<std::string> reasons;
    for (const RefusedLine& line : plan.refused) {
        reasons.push_back("regel " + std::to_string(line.line) + ": " + line.reason);
    }
    EXPECT_EQ(reasons,
              (std::vector<std::string> {
                  "regel 1: onvolledig: 15 van de 20 velden, en regel 2 begint een andere gebruiker",
                  "regel 3: 13 velden van 24 tekens \"0\" of \"1\" in plaats van 7: de regel houdt meer dan een "
                  "gebruiker in (de regel houdt 39 velden)",
                  "regel 4: het veld zo bevat geen 24 tekens \"0\" of \"1\" (de regel houdt 21 velden)",
                  "regel 5: te weinig velden (1 van de 20)",
                  "regel 6: onvolledig: 12 van de 20 velden, en het bestand eindigt voor de gebruiker af is",
              }));
    EXPECT_EQ(Names(plan), (std::vector<std::string> {"Ee Ff"}));
}

// A user exported and read back into the same database is unchanged: line breaks of the remark as the editor or an
// older program stored them, and characters the export writes as "?" (the user matched by its name as the export
// wrote it, never added again).
struct RoundTripCase
{
    const char* name;
    Fields fields;
    // Empty when the file holds the name just as stored.
    std::string exportedAs; // the name as the file holds it, when it lost characters
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTripTest : public EngineCaseTest<RoundTripCase>
{
};

TEST_P(RoundTripTest, AnExportReadBackChangesNothing)
{
    // The case's user has id 7 between two plain users, so in the plan it is item 1.
    Store(3, UserFields("Cc"));
    Store(7, Param().fields);
    Store(9, UserFields("Dd"));
    RecordSource users;
    users.DatabaseName(database);
    users.Statement(sql::ById);
    const std::string exported = data.file("terug.exp");
    ASSERT_EQ(ExportUsersTo(users, SysteemEncryptie(), exported), ExportResult::Written);
    const std::string bytes = ReadFile(exported);
    // One CR per user: remark line breaks must not be written as CR LF, whatever the stored remark
    // held.
    EXPECT_EQ(std::ranges::count(bytes, '\r'), 3) << "a CR LF per user, none in a remark";
    // Taken after the export, so it describes the database the import compares against.
    const std::string before = State();

    // replaceAll is true, so any user the file failed to match would show up in `removed`.
    const ImportPlan plan = PlanImport(exported, database, SysteemEncryptie(), true);
    const std::string described = DescribePlan(plan);
    ASSERT_EQ(plan.items.size(), 3u) << described;
    EXPECT_TRUE(plan.refused.empty()) << described;
    EXPECT_TRUE(plan.removed.empty()) << described;
    // Writes(plan) false means ApplyImport has nothing to add, change or remove.
    EXPECT_FALSE(Writes(plan)) << described;
    EXPECT_EQ(plan.items[1].id, 7) << described;
    EXPECT_EQ(plan.items[1].radionaam, Param().fields[2]);
    EXPECT_EQ(plan.items[1].exportedAs, Param().exportedAs);
    if (!Param().exportedAs.empty()) {
        EXPECT_NE(described.find("\nOngewijzigde gebruikers:\n  " + Param().fields[2] + " (regel 2, in het bestand \""
                                 + Param().exportedAs + "\": tekens die de export niet kan schrijven zijn er \"?\")\n"),
                  std::string::npos)
            << described << "the plan of the tool too names a user found by the name the export wrote";
    }
    // With nothing to write, applying must leave the database as State read it.
    ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(State(), before);
}

// "name_beyond_windows_1252" exports the radio name with "?" for each character outside the code
// page, which `exportedAs` holds. The password case keeps `exportedAs` empty, since that is only
// about the radio name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTripTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(RoundTripCase {"remark_typed_with_enter", With(UserFields("Aa"), 10, "een\ntwee\n\ndrie"), ""},
                        RoundTripCase {"remark_stored_with_cr_lf", With(UserFields("Aa"), 10, "een\r\ntwee\r\n"), ""},
                        RoundTripCase {"remark_stored_with_cr", With(UserFields("Aa"), 10, "een\rtwee"), ""},
                        RoundTripCase {
                            "remark_of_separators_and_lines",
                            With(UserFields("Aa"), 10, "een;twee\n;\ndrie;vier;vijf;zes;zeven;acht;negen;tien"), ""},
                        RoundTripCase {"name_beyond_windows_1252",
                                       With(UserFields("\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k"), 0, "\xC5\x81ukasz"),
                                       "?ukasz Dvo?\xC3\xA1k"},
                        RoundTripCase {"password_beyond_windows_1252", UserFields("Aa", "has\xC5\x82o"), ""})),
    EngineCaseName());

TEST_P(ImportTest, ANameThatLostCharactersMatchesTheUserSpelledAsTheFileFirst)
{
    Store(1, UserFields("\xC5\x81ukasz"));
    Store(2, UserFields("?ukasz"));
    Store(3,
          UserFields("\xC5\xBB"
                     "aneta"));
    Store(4,
          UserFields("\xC5\x81"
                     "aneta"));
    const ImportPlan plan = Plan(Line(UserFields("?UKASZ", "nieuw")) + Line(UserFields("?aneta")));
    ASSERT_EQ(plan.items.size(), 1u) << DescribePlan(plan);
    EXPECT_EQ(plan.items[0].id, 2);
    EXPECT_EQ(plan.items[0].exportedAs, "");
    ASSERT_EQ(plan.refused.size(), 1u);
    EXPECT_EQ(plan.refused[0].line, 2);
    EXPECT_EQ(plan.refused[0].reason, "radionaam \"?aneta\" hoort bij meer dan een gebruiker (id 3, 4)");
}

// Id 2 has characters outside the code page in radio name and remark. Id 3 has a line break in gsm
// and ";" in password and level. Id 4's euro sign fits the code page, so it is not reported.
TEST_P(ImportTest, TheExportNamesTheUsersWhoseValuesItCannotHold)
{
    Store(1, UserFields("Aa"));
    Store(2, With(UserFields("\xC5\x81ukasz"), 10, "opmerking; met \xC5\x82 en\nregels"));
    Store(3, With(With(UserFields("Bb", "ge;heim"), 7, "0470\n12"), 12, "DJ;1"));
    Store(4, With(UserFields("Cc", "\xE2\x82\xAC"), 9, "Radiomaker"));
    RecordSource users;
    users.DatabaseName(database);
    users.Statement(sql::ById);
    std::vector<ExportWarning> warnings;
    const std::string exported = data.file("waarschuwing.exp");
    // LinkScope::Anywhere is passed with the warnings list; users the file holds faithfully get no
    // entry.
    ASSERT_EQ(ExportUsersTo(users, SysteemEncryptie(), exported, LinkScope::Anywhere, &warnings),
              ExportResult::Written);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].id, 2);
    EXPECT_EQ(warnings[0].radionaam, "\xC5\x81ukasz");
    EXPECT_EQ(warnings[0].beyondWindows1252, "radionaam, opmerking");
    EXPECT_EQ(warnings[0].withSeparator, "");
    EXPECT_EQ(warnings[1].id, 3);
    EXPECT_EQ(warnings[1].beyondWindows1252, "");
    EXPECT_EQ(warnings[1].withSeparator, "gsm, paswoord, level");
    // Given 1, the text lists one user and counts the rest as "en nog 1".
    EXPECT_EQ(DescribeExportWarnings(warnings, 1),
              "Niet alles staat in het exportbestand zoals het in de database staat; bij het inlezen komen deze "
              "waarden anders terug:\n"
              "  \xC5\x81ukasz (id 2): tekens buiten Windows-1252, geschreven als \"?\", in radionaam, opmerking\n"
              "  en nog 1 gebruiker(s)\n");
    EXPECT_NE(DescribeExportWarnings(warnings, 2)
                  .find("  Bb (id 3): \";\" of een regeleinde in gsm, paswoord, level "
                        "(alleen de opmerking mag dat bevatten)\n"),
              std::string::npos);
    const std::string bytes = ReadFile(exported);
    EXPECT_NE(bytes.find("\r\nAa;Bb;?ukasz;"), std::string::npos) << "written all the same, with \"?\"";
    // Four users, four CRs: the line break in id 3's gsm adds none.
    EXPECT_EQ(std::ranges::count(bytes, '\r'), 4);
}

// One edit of stored user "Aa Bb": the change expected and the column names listed for it, in
// column order.
struct ChangeCase
{
    const char* name;
    Fields fields;
    ImportChange change;
    std::vector<std::string> changedFields;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChangeTest : public EngineCaseTest<ChangeCase>
{
};

// A stored user, matched by radio name without regard to case, is compared column by column; the password by
// what it unscrambles to. The logins stay.
TEST_P(ChangeTest, TellsWhichColumnsChangeAndWritesOnlyThose)
{
    // The scrambled password is kept so that, after applying, it can be checked to be scrambled
    // again only when it changed.
    Store(8, UserFields("Aa Bb"));
    const std::string storedPassword = Column(8, "paswoord");
    const ImportPlan plan = Plan(Line(Param().fields));
    ASSERT_EQ(plan.items.size(), 1u) << DescribePlan(plan);
    EXPECT_EQ(plan.items[0].change, Param().change);
    EXPECT_EQ(plan.items[0].id, 8);
    EXPECT_EQ(plan.items[0].changedFields, Param().changedFields);

    const ImportCounts counts = ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(counts.changed, Param().change == ImportChange::Changed ? 1 : 0);
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        const std::string stored = Column(8, std::string(UserColumns[column]));
        // Every saved column must hold the file's value afterwards, the password compared once
        // unscrambled.
        EXPECT_EQ(column == PasswordColumn ? SysteemEncryptie().Ontsleutel(stored) : stored, Param().fields[column])
            << UserColumns[column];
    }
    const bool passwordChanged = std::ranges::find(Param().changedFields, "paswoord") != Param().changedFields.end();
    EXPECT_EQ(Column(8, "paswoord") == storedPassword, !passwordChanged) << "scrambled again only when it changed";
    // Logins are not in the export, so an import must keep the stored count and date.
    EXPECT_EQ(Column(8, "aantal_logins"), "7");
    EXPECT_EQ(Column(8, "laatste_login"), "2026-12-01 20:00:00");
}

// "case_of_the_name": "AA BB" still matches id 8 and is not refused, but its radio name is written
// in its new case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(ChangeCase {"same", UserFields("Aa Bb"), ImportChange::Unchanged, {}},
                        ChangeCase {"password", UserFields("Aa Bb", "nieuw"), ImportChange::Changed, {"paswoord"}},
                        ChangeCase {"case_of_the_name", UserFields("AA BB"), ImportChange::Changed, {"radionaam"}},
                        ChangeCase {"name_remark_and_day",
                                    With(With(UserFields("aa bb"), 10, "een;twee"), 14, Monday),
                                    ImportChange::Changed,
                                    {"radionaam", "opmerking", "di"}},
                        ChangeCase {"address_and_password",
                                    With(UserFields("Aa Bb", "x"), 3, "-"),
                                    ImportChange::Changed,
                                    {"adres", "paswoord"}})),
    EngineCaseName());

TEST_P(ImportTest, AStoredPasswordThatCannotBeUnscrambledIsReplaced)
{
    Store(2, UserFields("Aa Bb"));
    // The gsm set to Null, against the file's "-", adds a second change listed with the password.
    Exec("UPDATE Users SET paswoord = 'v1:kapot', gsm = NULL WHERE id = 2");
    const ImportPlan plan = Plan(Line(UserFields("Aa Bb")));
    ASSERT_EQ(plan.items.size(), 1u);
    // A password that cannot be unscrambled counts as changed, listed after gsm in column order.
    EXPECT_EQ(plan.items[0].changedFields, (std::vector<std::string> {"gsm", "paswoord"}));
    ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(SysteemEncryptie().Ontsleutel(Column(2, "paswoord")), "geheim");
    EXPECT_EQ(Column(2, "gsm"), "-");
}

// Ids 1 to 4 are stored; the file names bb, Cc and Ee.
TEST_P(ImportTest, UsersMissingFromTheFileAreRemovedOnlyWhenAllAreReplaced)
{
    Store(1, UserFields("Aa"));
    Store(2, UserFields("Bb"));
    Store(3, UserFields("Cc"));
    Store(4, UserFields("Dd"));
    // Cc is named on a refused line: it is not missing from the file.
    const std::string content = Line(UserFields("bb")) + Line(With(UserFields("Cc"), 12, "")) + Line(UserFields("Ee"));

    // Without replaceAll, users not named in the file are kept.
    const ImportPlan kept = Plan(content, false);
    EXPECT_TRUE(kept.removed.empty());

    const ImportPlan plan = Plan(content, true);
    // With replaceAll, Aa and Dd are removed; "bb" matches Bb apart from case and changes it, and
    // Cc is kept.
    EXPECT_EQ(plan.removed, (std::vector<std::pair<long long, std::string>> {{1, "Aa"}, {4, "Dd"}}));
    const ImportCounts counts = ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(counts.removed, 2);
    EXPECT_EQ(counts.changed, 1);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(Column(1, "radionaam"), "(geen gebruiker)");
    EXPECT_EQ(Column(2, "radionaam"), "bb");
    EXPECT_EQ(Column(3, "radionaam"), "Cc");
    EXPECT_EQ(Column(4, "radionaam"), "(geen gebruiker)");
    // The new user Ee gets id 5, after the highest stored id.
    EXPECT_EQ(Column(5, "radionaam"), "Ee");
}

// An id once given is never given again by an import: not after another program deleted the highest, nor after
// the import itself removed it.
TEST_P(ImportTest, AnImportNeverGivesAnIdAgain)
{
    Store(1, UserFields("Aa"));
    Store(2, UserFields("Bb"));
    // With id 2 deleted, the highest stored id is 1, yet the import must not give out 2 again.
    Exec("DELETE FROM Users WHERE id = 2");
    ApplyImport(Plan(Line(UserFields("Cc"))), database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(Column(2, "radionaam"), "(geen gebruiker)");
    EXPECT_EQ(Column(3, "radionaam"), "Cc");
    // Aa is kept and Cc (id 3) is removed by replaceAll; the new Dd must then take 4, not 3.
    const ImportPlan plan = Plan(Line(UserFields("Aa")) + Line(UserFields("Dd")), true);
    ASSERT_EQ(plan.removed.size(), 1u);
    ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
    EXPECT_EQ(Column(3, "radionaam"), "(geen gebruiker)");
    EXPECT_EQ(Column(4, "radionaam"), "Dd");
}

// Something another program does to the database between PlanImport and ApplyImport, and the
// failure it must cause.
struct MeddlingCase
{
    const char* name;
    std::string sql; // what another program does between the plan and its writing
    std::string message; // part of the failure's text
    std::string serverSql = {}; // the same on PostgreSQL, where it is said otherwise
};

void PrintTo(const MeddlingCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailedApplyTest : public EngineCaseTest<MeddlingCase>
{
};

// The plan removes Aa (replaceAll), changes Bb and adds Ee; anything that no longer fits stops it whole.
TEST_P(FailedApplyTest, LeavesTheDatabaseByteForByteAsItWas)
{
    Store(1, UserFields("Aa"));
    Store(2, UserFields("Bb"));
    // Bb changes only its password, Ee is new, and Aa is removed because replaceAll is set.
    const ImportPlan plan = Plan(Line(UserFields("Bb", "nieuw")) + Line(UserFields("Ee")), true);
    ASSERT_EQ(plan.removed.size(), 1u);
    // The trigger case needs PostgreSQL's own syntax; the other cases use the same SQL on both
    // engines.
    Exec(Engine() == db::Engine::PostgreSQL && !Param().serverSql.empty() ? Param().serverSql : Param().sql);
    // Taken after the meddling, so the check is that the failed import added nothing to the
    // meddled state.
    const std::string before = State();
    try {
        ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
        FAIL() << "the import must fail";
    } catch (const DatabaseError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(Param().message), std::string::npos) << text;
        // The failure must also name the database, as Where spells it for the engine.
        EXPECT_NE(text.find(Where()), std::string::npos) << text;
    }
    EXPECT_EQ(State(), before);
}

// "new_name_taken" inserts "EE", which conflicts with the planned "Ee" apart from case.
// "last_write_refused" lets the database reject every insert, so the failure comes at the write
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedApplyTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(MeddlingCase {"removed_user_gone", "DELETE FROM Users WHERE id = 1",
                                      "gebruiker \"Aa\" (id 1) is er niet meer. Er is niets geïmporteerd."},
                        MeddlingCase {"changed_user_gone", "DELETE FROM Users WHERE id = 2",
                                      "gebruiker \"Bb\" (id 2) is er niet meer of heeft een andere radionaam"},
                        MeddlingCase {"changed_user_renamed", "UPDATE Users SET radionaam = 'Zz' WHERE id = 2",
                                      "gebruiker \"Bb\" (id 2) is er niet meer of heeft een andere radionaam"},
                        MeddlingCase {"new_name_taken", "INSERT INTO Users (radionaam) VALUES ('EE')",
                                      "er is intussen een gebruiker \"Ee\" bijgekomen"},
                        MeddlingCase {"last_write_refused",
                                      "CREATE TRIGGER Geweigerd BEFORE INSERT ON Users "
                                      "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END",
                                      "Het importeren van de gebruikers is niet gelukt: ",
                                      "CREATE FUNCTION geweigerd() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
                                      "EXCEPTION 'geweigerd'; END $$; CREATE TRIGGER geweigerd BEFORE INSERT ON users "
                                      "FOR EACH ROW EXECUTE FUNCTION geweigerd()"})),
    EngineCaseName());

// Between the plan and its writing another writer changes Bb: in a column the import writes, the import refuses
// as a whole with the facts; in a column it leaves alone, the import goes ahead and keeps the other's change.
TEST_P(ImportTest, AChangedUserIsWrittenOnlyWhereNobodyChangedItSinceThePlan)
{
    Store(2, UserFields("Bb"));
    // At plan time Bb's address was "Straat 1" and the file wants "Kerkstraat 9".
    const ImportPlan plan = Plan(Line(With(UserFields("Bb"), 3, "Kerkstraat 9")));
    Exec("UPDATE Users SET adres = 'Markt 2' WHERE id = 2");
    const std::string before = State();
    try {
        ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
        FAIL() << "the import must refuse";
    } catch (const DatabaseError& error) {
        // The failure gives the value at plan time, the value now, and the file's value, in that
        // order.
        EXPECT_NE(std::string(error.what()).find("adres: \"Straat 1\" / \"Markt 2\" / \"Kerkstraat 9\""),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(State(), before);

    // A fresh plan sees "Markt 2" as stored. The gsm changed afterwards is the same "-" in the
    // file, so the import does not write it and the other writer's "0470" stays.
    const ImportPlan again = Plan(Line(With(UserFields("Bb"), 3, "Kerkstraat 9")));
    Exec("UPDATE Users SET gsm = '0470' WHERE id = 2");
    EXPECT_EQ(ApplyImport(again, database, SysteemEncryptie(), CurrentAuthor("user_import_test")).changed, 1);
    EXPECT_EQ(Column(2, "adres"), "Kerkstraat 9");
    EXPECT_EQ(Column(2, "gsm"), "0470");
}

// Each user the import adds, changes or removes is logged once, by the import's author; the password only as
// changed.
TEST_P(ImportTest, EveryChangeOfAnImportIsLoggedOnce)
{
    Store(1, UserFields("Aa"));
    Store(2, UserFields("Bb"));
    // Bb changes its address and password, Ee is added and Aa is removed, so the log should get
    // three entries.
    const ImportPlan plan
        = Plan(Line(With(UserFields("Bb", "anders"), 3, "Kerkstraat 9")) + Line(UserFields("Ee")), true);
    // The author is given as program, login and host, and is expected back on every entry.
    ApplyImport(plan, database, SysteemEncryptie(), {"gebruikersbeheer-cli (import)", "piet", "studio1"});
    const std::vector<LoggedChange> log = ReadChangeLog(database, {});
    ASSERT_EQ(log.size(), 3u);
    // Entries are expected in this order: added, then changed, then removed.
    EXPECT_EQ(log[0].action, "toegevoegd");
    EXPECT_EQ(log[0].radionaam, "Ee");
    EXPECT_EQ(log[1].action, "gewijzigd");
    EXPECT_EQ(log[1].userId, 2);
    // The address shows its old and new values; the password only that it changed.
    EXPECT_EQ(DescribeColumns(log[1].columns), "adres: \"Straat 1\" -> \"Kerkstraat 9\"; paswoord gewijzigd");
    EXPECT_EQ(log[2].action, "verwijderd");
    EXPECT_EQ(log[2].userId, 1);
    for (const LoggedChange& change : log) {
        EXPECT_EQ(change.program, "gebruikersbeheer-cli (import)");
        EXPECT_EQ(change.login + "@" + change.host, "piet@studio1");
    }
}

TEST_F(ImportFileTest, AReadOnlyDatabaseIsReportedAndKeptAsItWas)
{
    Store(1, UserFields("Aa"));
    const ImportPlan plan = Plan(Line(UserFields("Aa", "nieuw")) + Line(UserFields("Bb")));
    const std::string before = ReadFile(database);
    // All permission bits are removed before read-only ones are set, so no write bit is left over.
    std::filesystem::permissions(database, std::filesystem::perms::all, std::filesystem::perm_options::remove);
    std::filesystem::permissions(database,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                                     | std::filesystem::perms::others_read);
    // The folder lets group and others read and enter it but not write, so nothing can be created
    // beside the database either.
    std::filesystem::permissions(data.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                     | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                     | std::filesystem::perms::others_exec);
    // The lambda returns "written" only if ApplyImport does not throw; the expected text below is
    // the failure message instead.
    const std::string message = test::AsNobody([&] {
        ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test"));
        return std::string("written");
    });
    EXPECT_EQ(message,
              "De database kan niet gewijzigd worden (alleen-lezen): het importeren van de gebruikers is "
              "niet gelukt (database \""
                  + database + "\").");
    // The file must be unchanged byte for byte.
    EXPECT_EQ(ReadFile(database), before);
}

TEST_P(ImportTest, DescribesCountsUsersAndRefusedLines)
{
    Store(1, UserFields("Aa"));
    Store(2, UserFields("Bb"));
    Store(3, UserFields("Cc"));
    const ImportPlan plan
        = Plan(Line(UserFields("Dd")) + Line(UserFields("Bb", "x")) + "kort\r\n" + Line(UserFields("Aa")), true);
    EXPECT_EQ(DescribePlan(plan),
              "Nieuw: 1, gewijzigd: 1, ongewijzigd: 1, te verwijderen: 1, geweigerd: 1\n"
              "\nNieuwe gebruikers:\n  Dd (regel 1)\n"
              "\nGewijzigde gebruikers:\n  Bb (regel 2): paswoord\n"
              "\nTe verwijderen gebruikers:\n  Cc (id 3)\n"
              "\nGeweigerde regels:\n  regel 3: te weinig velden (1 van de 20)\n");
    // Unchanged users are listed only when the second argument is true.
    EXPECT_NE(DescribePlan(plan, true).find("\nOngewijzigde gebruikers:\n  Aa (regel 4)\n"), std::string::npos);
}

// The overview shows what a changed column holds and what it will hold; a password only by name.
TEST_P(ImportTest, ThePreviewShowsOldAndNewValuesOfChangedColumns)
{
    Store(1, UserFields("Aa"));
    // The remark's CR LF must appear in the preview as a blank, "een twee".
    const ImportPlan plan = Plan(Line(With(With(UserFields("Aa", "nieuw"), 7, "0499"), 10, "een\r\ntwee")));
    EXPECT_NE(DescribePlan(plan).find("\nGewijzigde gebruikers:\n  Aa (regel 1): gsm \"-\" wordt \"0499\", opmerking "
                                      "\"-\" wordt \"een twee\", paswoord\n"),
              std::string::npos)
        << DescribePlan(plan);
    // Neither the new nor the stored password may appear in the text.
    EXPECT_EQ(DescribePlan(plan).find("nieuw"), std::string::npos);
    EXPECT_EQ(DescribePlan(plan).find("geheim"), std::string::npos);
}

// A level the studio software does not know is imported as it stands, and the preview says so.
TEST_P(ImportTest, ThePreviewFlagsUnknownLevels)
{
    Store(1, With(UserFields("Aa"), 12, "DJ-9"));
    // The level " dj-7 " is trimmed and flagged. Ee's "boss" is not flagged, and Aa's "DJ-9" is
    // unchanged and not flagged either.
    const ImportPlan plan = Plan(Line(With(UserFields("Dd"), 12, " dj-7 ")) + Line(With(UserFields("Ee"), 12, "boss"))
                                 + Line(With(UserFields("Aa"), 12, "DJ-9")));
    const std::string text = DescribePlan(plan);
    EXPECT_NE(text.find("\nOnbekende toegangsniveaus:\n  Dd (regel 1): Het toegangsniveau \"dj-7\" bestaat niet"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Ee (regel 2):"), std::string::npos) << text;
    EXPECT_EQ(text.find("Aa (regel 3):"), std::string::npos) << text;
}

// An export that an editor saved again as UTF-8, with or without its byte-order mark, still matches the stored users;
// a Windows-1252 file whose bytes happen to be no UTF-8 is read as the export wrote it.
TEST_P(ImportTest, AFileSavedAgainAsUtf8IsReadAsUtf8)
{
    // A user whose first name, radio name, password and field 5 hold é.
    const Fields chloe = With(With(UserFields("Chloé Janssens", "café"), 0, "Chloé"), 5, "Liège");
    Store(1, chloe);
    const std::string windows = Line(chloe); // the export's own encoding
    std::string utf8;
    // The same fields joined with ";" as UTF-8, unconverted, as a text editor saving the export
    // again would write them.
    for (const auto& field : chloe) {
        utf8 += (utf8.empty() ? "" : ";") + field;
    }
    utf8 += "\r\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Windows-1252", windows},
        {"UTF-8", utf8},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
    };
    for (const auto& [name, content] : files) {
        const ImportPlan plan = Plan(content);
        // Each form must plan the one stored user as unchanged, with its name read back correctly
        // and no line refused.
        ASSERT_EQ(plan.items.size(), 1u) << name;
        EXPECT_EQ(plan.items[0].change, ImportChange::Unchanged) << name << ": " << DescribePlan(plan);
        EXPECT_EQ(plan.items[0].radionaam, "Chloé Janssens") << name;
        EXPECT_TRUE(plan.refused.empty()) << name;
    }
}

TEST_F(ImportFileTest, AFileThatIsNoTextIsRefusedWhole)
{
    try {
        // The explicit length keeps the NUL and the bytes after it, which the plain char pointer
        // constructor would cut off at the NUL. "%PDF-1.4" has 8 characters, and with 3 more bytes
        // that makes 11.
        Plan(Line(UserFields("Aa")) + std::string("%PDF-1.4\0\x01\x02", 11));
        FAIL() << "a binary file must be refused";
    } catch (const FileError& error) {
        // The whole file is refused, though its first line is a valid user, and the error names
        // the file.
        EXPECT_NE(std::string(error.what()).find("geen export van gebruikers"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
    }
}

TEST_F(ImportFileTest, FileAndDatabaseFailuresNameTheFile)
{
    try {
        // A file that does not exist must fail as a FileError that names it.
        PlanImport(data.file("weg.exp"), database, SysteemEncryptie(), false);
        FAIL() << "a missing file must fail";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(data.file("weg.exp")), std::string::npos) << error.what();
    }
    WriteFile(file, Line(UserFields("Aa")));
    const std::string missing = data.file("elders/users.mdb");
    try {
        // A database in a folder that does not exist fails as a DatabaseError that names the
        // folder.
        PlanImport(file, missing, SysteemEncryptie(), false);
        FAIL() << "a missing database must fail";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find(data.file("elders")), std::string::npos) << error.what();
    }
    const ImportPlan plan = PlanImport(file, database, SysteemEncryptie(), false);
    // The database is removed after planning, so applying must fail and must not create a new,
    // empty database.
    std::filesystem::remove(database);
    EXPECT_THROW(ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("user_import_test")), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(database)) << "no database is made";
}

} // namespace
} // namespace gb
