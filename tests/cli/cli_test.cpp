/*
 * Runs the command-line tool in-process through cli::Run, with string streams as its input and
 * output, against a database folder holding two users: 3 "Nachtuil" (DJ-2) and 8 "Bert Aerts"
 * (BOSS). CliTest and ParityTest repeat each case on every engine from test::Engines(), and
 * SecondPcTest on PostgreSQL alone. A case checks the exit status, the standard output and the
 * error text, and often compares every file of the database folder before and after (Files()) to
 * show that a refused job wrote nothing. Stored() reads a user back through RecordSource apart
 * from the tool, and the login library and the record source are held against the tool's answers.
 */
#include "cli/cli.h"
#include "cli/output.h"
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "editor/user_form.h"
#include "levels/rights.h"
#include "login/gebruikersbeheer_login.h"
#include "setup/user_export.h"
#include "support/engines.h"
#include "support/no_access.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The tool gets its file locations from an AppState placed beside the given program folder, so
// each fixture's settings and reports stay inside its temporary folder.
AppState BesideProgram(const std::string& programFolder)
{
    AppState files;
    PlaceFilesBesideProgram(files, programFolder);
    return files;
}

// The exit status and the captured standard output and error of one run.
struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

// A program folder with the report definitions, and a database folder "db" beside it with two users, on each
// engine.
class CliFixture : public testing::Test
{
protected:
    // The engine of the database folder; SQLite unless the suite is run on each engine.
    virtual db::Engine Engine() const { return db::Engine::SQLite; }

    // Copies the report definitions and links the report program beside the program; on SQLite the
    // tool's own init makes the database (and its folder) and must succeed, while on a server
    // test::EngineDatabase prepares it. An ASSERT failure in SetUp returns from SetUp early.
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(Engine());
        std::filesystem::copy(GB_REPORT_FOLDER, program.file("rep"));
        std::filesystem::create_symlink(GB_REPORT_PROGRAM, program.file("gebruikersbeheer-cli-report"));
        if (Engine() == db::Engine::SQLite) {
            ASSERT_EQ(Cli({"init", database}).status, cli::Success);
        }
        // A no-op when init already made the folder; needed for a server engine, where init does
        // not run.
        std::filesystem::create_directories(database);
        engineDatabase = std::make_unique<test::EngineDatabase>(Engine(), database);
        // Anna (id 3) may log in only on Saturday from 20:00 (twenty '0' then "1111") and all of
        // Sunday, and has a remark with a comma, quotes and a CRLF to exercise CSV and JSON
        // escaping, plus 7 logins. Bert (id 8) is a BOSS whose seven days are all Null. Both
        // passwords are stored scrambled by SysteemEncryptie.
        Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
             "funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo, aantal_logins) VALUES "
             "(3, 'Anna', 'Smet', 'Nachtuil', 'Kerkstraat 1', '2000', 'Antwerpen', '03 123', '-', 'a@b.be', "
             "'Presentator', 'een, \"twee\"\r\ndrie', '"
             + SysteemEncryptie().Versleutel("uil") + "', 'DJ-2', '" + std::string(24, '0') + "', '"
             + std::string(24, '0') + "', '" + std::string(24, '0') + "', '" + std::string(24, '0') + "', '"
             + std::string(24, '0') + "', '" + std::string(20, '0') + "1111', '" + std::string(24, '1')
             + "', 7), "
               "(8, 'Bert', 'Aerts', 'Bert Aerts', '-', '-', '-', '-', '-', '-', 'Technicus', '-', '"
             + SysteemEncryptie().Versleutel("bert") + "', 'BOSS', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0)");
    }

    // With `outputFails`, standard output takes nothing, as a closed or full one.
    Outcome Cli(std::vector<std::string> arguments, const std::string& input = "", bool withDatabase = false,
                bool outputFails = false)
    {
        if (withDatabase) {
            // The option goes before the command, as a user would type it.
            arguments.insert(arguments.begin(), {"--database", database});
        }
        std::istringstream in(input);
        std::ostringstream out;
        if (outputFails) {
            // With badbit set, every write to the stream fails, so the tool meets an output that
            // takes nothing.
            out.setstate(std::ios::badbit);
        }
        std::ostringstream err;
        // The prompt callback reads the next line of the same input stream, so `input` feeds
        // passwords and confirmations in the order the tool asks for them.
        cli::Console console {BesideProgram(program.path()), in, out, err, [&in](const std::string&) {
                                  std::string line;
                                  std::getline(in, line);
                                  return line;
                              }};
        const int status = cli::Run(arguments, console);
        return {status, out.str(), err.str()};
    }

    Outcome Db(std::vector<std::string> arguments, const std::string& input = "")
    {
        return Cli(std::move(arguments), input, true);
    }

    void Exec(const std::string& sql) const { engineDatabase->Exec(sql); }

    // Runs the tool while another writer holds the write lock (the row lock on a server) with `sql` done but not yet
    // committed, committing it a second later: time enough for the tool to read the user, even on a busy machine,
    // while it waits up to 8 s for the lock.
    Outcome WhileAnotherWriterCommits(const std::string& sql, std::vector<std::string> arguments,
                                      const std::string& input)
    {
        // A second connection to the same database, found through db::Locate, opens a transaction
        // and runs `sql` without committing, so it holds the write lock while the tool starts.
        const auto other = db::Open(db::Locate(DatabaseFile()), db::OpenOptions {});
        other->Begin();
        other->Execute(sql);
        // The thread sleeps one second and then commits, while the tool, started meanwhile, has
        // already read the old row and is waiting for the lock.
        std::thread committer([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            other->Commit();
        });
        Outcome outcome = Db(std::move(arguments), input);
        // The join comes before returning because the thread uses `other` by reference.
        committer.join();
        return outcome;
    }

    std::string DatabaseFile() const { return UsersDatabaseFile(database); }

    // The stored user `id`, with the password unscrambled; an empty radio name when there is no such user.
    UserForm Stored(std::int64_t id)
    {
        // Reads through sql::ById and FindFirst, apart from the tool. No match returns a default
        // UserForm, whose empty radio name the cases use to mean "no such user".
        RecordSource users;
        users.DatabaseName(DatabaseFile());
        users.Statement(sql::ById);
        users.Refresh();
        users.FindFirst("id=" + std::to_string(id));
        if (users.NoMatch()) {
            return {};
        }
        UserForm form = ReadUser(users);
        // The stored password is replaced by its unscrambled text, so cases compare plain
        // passwords.
        form.paswoord = SysteemEncryptie().Ontsleutel(users.Fields("paswoord").value_or(""));
        return form;
    }

    // Every file of the database folder with its bytes.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        // Only the folder's top-level entries are read. Comparing two of these maps shows any file
        // created, removed or changed.
        for (const auto& entry : std::filesystem::directory_iterator(database)) {
            files[entry.path().filename().string()] = ReadFile(entry.path().string());
        }
        return files;
    }

    // `program` must be declared before `database`, because members are initialized in declaration
    // order and `database` is built from program.file.
    TempFolder program;
    std::string database = program.file("db");
    std::unique_ptr<test::EngineDatabase> engineDatabase;
};

// The same on each engine.
class CliTest : public CliFixture, public testing::WithParamInterface<db::Engine>
{
protected:
    // Each case of CliTest runs once per engine that INSTANTIATE_TEST_SUITE_P below supplies.
    db::Engine Engine() const override { return GetParam(); }
};

// The engine name becomes the instance's name, so a failure shows which engine it came from.
INSTANTIATE_TEST_SUITE_P(Engines, CliTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

TEST(CliOutput, DayHoursShowsTheGrantedRunsWithTheEndHourExcluded)
{
    // Each run of '1' becomes "FROM-TO" with the end hour excluded. Example:
    // "000000001111001111000000" has ones at hours 8 to 11 and 14 to 17, so "08-12, 14-18". A run
    // that reaches midnight is not joined to one at the start of the day.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(24, '0'), "geen"},
        {std::string(24, '1'), "hele dag"},
        {"1" + std::string(23, '0'), "00-01"},
        {std::string(23, '0') + "1", "23-24"},
        {"000000001111001111000000", "08-12, 14-18"},
        {"110000000000000000000011", "00-02, 22-24"},
    };
    for (const auto& [day, expected] : cases) {
        EXPECT_EQ(cli::DayHours(day), expected) << day;
    }
}

TEST(CliOutput, CsvAndJsonEscapeWhatWouldBreakTheirFormat)
{
    // A CSV field is quoted only when it holds a comma, a quote or a line break, and its quotes
    // are doubled; "een\r\ntwee" keeps its CRLF inside the quotes.
    EXPECT_EQ(cli::CsvField("plain"), "plain");
    EXPECT_EQ(cli::CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(cli::CsvField("zeg \"ja\""), "\"zeg \"\"ja\"\"\"");
    EXPECT_EQ(cli::CsvField("een\r\ntwee"), "\"een\r\ntwee\"");
    EXPECT_EQ(cli::JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
    EXPECT_EQ(cli::JsonString("Émile"), "\"Émile\"");
}

// Wrong usage: exit status 2, a Dutch message, and nothing changed.
TEST_P(CliTest, WrongUsageIsRefusedWithStatusTwoAndChangesNothing)
{
    // Each pair holds the arguments and a part of the Dutch message that the error output must
    // contain; the last case shows that an option missing its value is a usage error.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Gebruik:"},
        {{"frobnicate"}, "Onbekend commando"},
        {{"list", "--kleur", "rood"}, "Onbekende optie"},
        {{"list", "--sort", "postcode"}, "Onbekende sortering"},
        {{"list", "--format", "xml"}, "Onbekend formaat"},
        {{"list", "--to", "x"}, "hoort niet bij dit commando"},
        {{"list", "extra"}, "Te veel argumenten"},
        {{"show"}, "ontbreekt"},
        {{"set", "3"}, "ontbreekt"},
        {{"set", "3", "naam=x"}, "Onbekend veld"},
        {{"set", "3", "voornaam"}, "VELD=WAARDE"},
        {{"set", "3", "paswoord=x"}, "nooit als argument"},
        {{"set", "3", "voornaam=a", "Voornaam=b"}, "meer dan eens"},
        {{"set", "Nachtuil", "voornaam=x"}, "id (een getal)"},
        {{"delete", "-3"}, "id (een getal)"},
        {{"hours", "3", "maan", "1-2", "on"}, "Onbekende dag"},
        {{"hours", "3", "ma", "5-5", "on"}, "VAN-TOT"},
        {{"hours", "3", "ma", "0-25", "on"}, "VAN-TOT"},
        {{"hours", "3", "ma", "9-8", "on"}, "VAN-TOT"},
        {{"hours", "3", "ma", "9", "on"}, "VAN-TOT"},
        {{"hours", "3", "ma", "8-9", "misschien"}, "on of off"},
        {{"levels", "toon"}, "levels show of levels set"},
        {{"levels", "set", "DJ-4", "Live", "1"}, "Onbekend toegangsniveau"},
        {{"levels", "set", "DJ-1", "Vliegen", "1"}, "Onbekend recht"},
        {{"levels", "set", "DJ-1", "Live", "3"}, "0, 1 of 2"},
        {{"levels", "set", "DJ-1", "Live"}, "levels set NIVEAU RECHT"},
        {{"report", "jaaroverzicht", "--pdf", "x.pdf"}, "Onbekend rapport"},
        {{"report", "telefoon"}, "--pdf"},
        {{"list", "--sort"}, "heeft een waarde nodig"},
    };
    // The folder's bytes are taken once, before all cases, so the final comparison also catches a
    // change made by any case in between.
    const auto before = Files();
    for (const auto& [arguments, message] : cases) {
        const Outcome outcome = Db(arguments);
        std::string line;
        for (const auto& word : arguments) {
            line += word + " ";
        }
        // Every case must give status 2, the message on standard error, and nothing at all on
        // standard output.
        EXPECT_EQ(outcome.status, cli::WrongUsage) << line;
        EXPECT_NE(outcome.err.find(message), std::string::npos) << line << "\n" << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << line;
    }
    EXPECT_EQ(Files(), before);
}

// A job that cannot be done: exit status 1, a Dutch message naming what is at fault, and nothing changed.
TEST_P(CliTest, RefusedJobsGiveStatusOneAndChangeNothing)
{
    // User 20 has a password the tool cannot unscramble, as the expected messages below show; set
    // and hours then refuse to save it.
    Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level) VALUES "
         "(20, 'Kapot', 'Paswoord', 'Kapot', 'v1:onleesbaar', 'DJ-1')");
    // An empty folder has no users.mdb, and "vreemd" holds a users.mdb that is no database, for
    // the two different refusals below.
    std::filesystem::create_directory(program.file("leeg"));
    std::filesystem::create_directory(program.file("vreemd"));
    WriteFile(program.file("vreemd/users.mdb"), "geen database");
    // These cases run through Cli, not Db, so each gives --database itself; "list" without it and
    // without a settings file finds no database folder. The add cases read the new password from
    // the input, and a password of spaces alone is refused. delete with "n", or with no answer at
    // all, is not confirmed.
    std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
        {{"--database", program.file("nergens"), "list"}, "", "bestaat niet"},
        {{"--database", program.file("leeg"), "list"}, "", "users.mdb bestaat niet"},
        {{"--database", program.file("vreemd"), "list"}, "", "geen bruikbare gebruikersdatabase"},
        {{"list"}, "", "geen databasemap ingesteld"},
        {{"init", database}, "", "bestaat al"},
        {{"--database", database, "show", "99"}, "", "geen gebruiker met id of radionaam \"99\""},
        {{"--database", database, "set", "99", "voornaam=x"}, "", "geen gebruiker met id 99"},
        {{"--database", database, "set", "3", "voornaam=  "}, "", "Voornaam moet ingevuld worden"},
        {{"--database", database, "set", "3", "level="}, "", "Kies een toegangsniveau"},
        {{"--database", database, "set", "3", "radionaam=bert aerts"}, "", "heeft al de radionaam"},
        {{"--database", database, "add", "voornaam=Bert", "achternaam=AERTS", "level=DJ-1"},
         "x\n",
         "heeft al de radionaam"},
        {{"--database", database, "add", "voornaam=Carl", "level=DJ-1"}, "x\n", "Achternaam moet ingevuld worden"},
        {{"--database", database, "add", "voornaam=Carl", "achternaam=Cools", "level=DJ-1"},
         "  \n",
         "Paswoord moet ingevuld worden"},
        {{"--database", database, "set", "20", "voornaam=Heel"}, "", "kan niet ontsleuteld worden"},
        {{"--database", database, "hours", "20", "ma", "8-9", "on"}, "", "kan niet ontsleuteld worden"},
        {{"--database", database, "delete", "3"}, "n\n", "Niet verwijderd"},
        {{"--database", database, "delete", "3"}, "", "Niet verwijderd"},
        {{"--database", database, "report", "telefoon", "--pdf", program.file("geen/map/t.pdf")},
         "",
         "Kan niet schrijven naar"},
    };
    const auto before = Files();
    for (const auto& [arguments, input, message] : cases) {
        const Outcome outcome = Cli(arguments, input);
        std::string line;
        for (const auto& word : arguments) {
            line += word + " ";
        }
        // Any status but success counts here, since these refusals need not share one status.
        EXPECT_NE(outcome.status, cli::Success) << line;
        EXPECT_NE(outcome.err.find(message), std::string::npos) << line << "\n" << outcome.err;
    }
    EXPECT_EQ(Files(), before);
    // A refusal makes neither the folder that does not exist nor a users.mdb in the empty folder.
    EXPECT_FALSE(std::filesystem::exists(program.file("nergens")));
    EXPECT_FALSE(std::filesystem::exists(program.file("leeg/users.mdb")));
}

TEST_P(CliTest, TheDatabaseFolderComesFromTheSettingsFileBesideTheProgram)
{
    // The settings file is read in Windows form: a [Files] section and CRLF line ends.
    WriteFile(program.file("users.ini"), "[Files]\r\nDatabasepath=" + database + "\r\n");
    const Outcome outcome = Cli({"list", "--format", "csv"});
    EXPECT_EQ(outcome.status, cli::Success) << outcome.err;
    EXPECT_NE(outcome.out.find("Nachtuil"), std::string::npos);
    // --database wins over the settings file.
    std::filesystem::create_directory(program.file("ander"));
    // Here the settings file holds a database folder, and the tool gives status 2 when --database
    // comes with init.
    EXPECT_EQ(Cli({"--database", program.file("ander"), "init", program.file("ander2")}).status, cli::WrongUsage);
    // "ander" is an empty folder: list fails there instead of listing the settings file's
    // database, and the option is also taken after the command.
    EXPECT_EQ(Cli({"list", "--database", program.file("ander")}).status, cli::Failed);
}

// The editor's save rules: trimmed texts, "-" for an empty optional value, the password scrambled, the radio
// name made from the names unless given, then the hours, a new password and the removal, one after the other.
TEST_P(CliTest, AUserGoesThroughAddSetHoursPasswdAndDelete)
{
    // The first name is trimmed, an empty tel becomes "-", the remark keeps its ";", and the
    // password read from the input is trimmed to "nieuw". The new id is 9, one past the highest id
    // 8.
    Outcome added
        = Db({"add", "voornaam=  Carl ", "achternaam=Cools", "level=DJ-3", "tel=", "opmerking=a;b"}, "  nieuw  \n");
    ASSERT_EQ(added.status, cli::Success) << added.err;
    EXPECT_NE(added.out.find("id 9"), std::string::npos) << added.out;
    UserForm carl = Stored(9);
    EXPECT_EQ(carl.voornaam, "Carl");
    EXPECT_EQ(carl.radionaam, "Carl Cools");
    EXPECT_EQ(carl.tel, "-");
    EXPECT_EQ(carl.opmerking, "a;b");
    EXPECT_EQ(carl.paswoord, "nieuw");
    EXPECT_EQ(carl.level, "DJ-3");
    // No hour was given, so Monday is a closed day.
    EXPECT_EQ(UurNaarString(carl.hours)[0], ClosedDay);

    // A new last name makes the radio name anew; another value keeps it.
    ASSERT_EQ(Db({"set", "9", "achternaam=Claes"}).status, cli::Success);
    EXPECT_EQ(Stored(9).radionaam, "Carl Claes");
    ASSERT_EQ(Db({"set", "3", "gemeente=Gent"}).status, cli::Success);
    const UserForm anna = Stored(3);
    EXPECT_EQ(anna.radionaam, "Nachtuil");
    EXPECT_EQ(anna.gemeente, "Gent");
    EXPECT_EQ(anna.paswoord, "uil");
    EXPECT_EQ(anna.opmerking, "een, \"twee\"\r\ndrie");

    // Hours 20 to 23 of Saturday are opened, and the output shows the day's new runs.
    const Outcome hours = Db({"hours", "9", "za", "20-24", "on"});
    ASSERT_EQ(hours.status, cli::Success) << hours.err;
    EXPECT_NE(hours.out.find("zaterdag   20-24"), std::string::npos) << hours.out;
    // "alle" acts on every day: hour 0 opens on each of the seven.
    ASSERT_EQ(Db({"hours", "9", "alle", "0-1", "on"}).status, cli::Success);
    // The full day name is accepted too; 23-24 off closes hour 23 only.
    ASSERT_EQ(Db({"hours", "9", "zaterdag", "23-24", "off"}).status, cli::Success);
    const DayStrings days = UurNaarString(Stored(9).hours);
    // Monday has only hour 0. Saturday is "1", then 19 zeros for hours 1 to 19, then hours 20 to
    // 22 open and 23 closed: 1 + 19 + 4 = 24 characters.
    EXPECT_EQ(days[0], "1" + std::string(23, '0'));
    EXPECT_EQ(days[5], "1" + std::string(19, '0') + "1110");
    EXPECT_EQ(days[6], "1" + std::string(23, '0'));

    // passwd reads the new password from the input and leaves the radio name as it was.
    ASSERT_EQ(Db({"passwd", "9"}, "ander\n").status, cli::Success);
    EXPECT_EQ(Stored(9).paswoord, "ander");
    EXPECT_EQ(Stored(9).radionaam, "Carl Claes");

    // delete asks first and "ja" confirms; --yes skips the question. Bert stays untouched
    // throughout.
    const Outcome removed = Db({"delete", "9"}, "ja\n");
    ASSERT_EQ(removed.status, cli::Success) << removed.err;
    EXPECT_TRUE(Stored(9).radionaam.empty());
    EXPECT_EQ(Db({"delete", "3", "--yes"}).status, cli::Success);
    EXPECT_TRUE(Stored(3).radionaam.empty());
    EXPECT_EQ(Stored(8).radionaam, "Bert Aerts");
}

TEST_P(CliTest, APasswordThatCannotBeUnscrambledCanStillBeReplaced)
{
    // The old password need not be readable for passwd to replace it.
    Exec("UPDATE Users SET paswoord = 'v1:onleesbaar' WHERE id = 8");
    ASSERT_EQ(Db({"passwd", "8"}, "hersteld\n").status, cli::Success);
    EXPECT_EQ(Stored(8).paswoord, "hersteld");
}

TEST_P(CliTest, AtATerminalTheNewPasswordIsAskedTwice)
{
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::string> answers = {"een", "twee"};
    // The answers "een" and "twee" come out one per prompt. The last argument, true, makes the
    // console act as a terminal, where the password is asked twice; since the two differ, the tool
    // fails and Bert keeps "bert".
    cli::Console console {BesideProgram(program.path()),
                          in,
                          out,
                          err,
                          [&answers](const std::string&) {
                              const std::string answer = answers.front();
                              answers.erase(answers.begin());
                              return answer;
                          },
                          true};
    EXPECT_EQ(cli::Run({"--database", database, "passwd", "8"}, console), cli::Failed);
    EXPECT_NE(err.str().find("verschillen"), std::string::npos);
    EXPECT_EQ(Stored(8).paswoord, "bert");
}

TEST_P(CliTest, ShowFindsAUserByIdOrRadioNameAndShowsTheWeek)
{
    // By id, by exact name, by the name in another case, and by the name with spaces around it.
    const std::vector<std::string> ways = {"3", "Nachtuil", "nachtUIL", "  Nachtuil "};
    for (const auto& way : ways) {
        const Outcome shown = Db({"show", way});
        ASSERT_EQ(shown.status, cli::Success) << way << shown.err;
        EXPECT_NE(shown.out.find("Radionaam:       Nachtuil\n"), std::string::npos) << shown.out;
        // A remark's later lines are indented to the value column (17 characters), and the \r
        // before the break stays.
        EXPECT_NE(shown.out.find("Opmerking:       een, \"twee\"\r\n                 drie\n"), std::string::npos)
            << shown.out;
        // The week shows Anna's Saturday run and her whole Sunday.
        EXPECT_NE(shown.out.find("  zaterdag   20-24\n  zondag     hele dag\n"), std::string::npos) << shown.out;
        // "aswoord" matches both "Paswoord" and "paswoord", so no label or value of the password
        // may appear.
        EXPECT_EQ(shown.out.find("aswoord"), std::string::npos) << "no password is shown";
    }
    // Two radio names that differ in case: the one spelled as given, else a refusal naming both ids.
    Exec("INSERT INTO Users (id, voornaam, radionaam) VALUES (30, 'X', 'NACHTUIL')");
    EXPECT_NE(Db({"show", "NACHTUIL"}).out.find("Id:              30\n"), std::string::npos);
    const Outcome ambiguous = Db({"show", "nachtuil"});
    EXPECT_EQ(ambiguous.status, cli::Failed);
    EXPECT_NE(ambiguous.err.find("ids 3, 30"), std::string::npos) << ambiguous.err;
}

TEST_P(CliTest, ListShowsEveryUserWithoutPasswordsInEachFormatAndOrder)
{
    // Each column is as wide as its widest value plus two spaces ("Bert Aerts" makes Radionaam 12
    // wide); the last column has no padding, and the header reads "Functie" while the field is
    // funktie.
    const Outcome table = Db({"list", "--sort", "voornaam"});
    ASSERT_EQ(table.status, cli::Success) << table.err;
    EXPECT_EQ(table.out,
              "Id  Radionaam   Voornaam  Achternaam  Functie      Niveau\n"
              "3   Nachtuil    Anna      Smet        Presentator  DJ-2\n"
              "8   Bert Aerts  Bert      Aerts       Technicus    BOSS\n");
    // Without --sort the list is in radio-name order: "Bert Aerts" before "Nachtuil".
    const Outcome byName = Db({"list"});
    EXPECT_LT(byName.out.find("Bert Aerts"), byName.out.find("Nachtuil"));

    const Outcome csv = Db({"list", "--format=csv", "--sort", "id"});
    ASSERT_EQ(csv.status, cli::Success);
    // The CSV header names the fields, with no paswoord column, and lines end in CRLF.
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
              "id,radionaam,voornaam,achternaam,adres,postcode,gemeente,tel,gsm,email,funktie,opmerking,level,ma,di,"
              "wo,do,vr,za,zo,aantal_logins,laatste_login");
    EXPECT_NE(csv.out.find("Presentator,\"een, \"\"twee\"\"\r\ndrie\",DJ-2,"), std::string::npos) << csv.out;
    // Bert's seven Null days and his Null laatste_login are empty fields, while his count of
    // logins is 0.
    EXPECT_NE(csv.out.find("\r\n8,Bert Aerts,Bert,Aerts,-,-,-,-,-,-,Technicus,-,BOSS,,,,,,,,0,\r\n"), std::string::npos)
        << csv.out;

    const Outcome json = Db({"list", "--format", "json", "--sort", "id"});
    ASSERT_EQ(json.status, cli::Success);
    EXPECT_EQ(json.out.substr(0, 2), "[\n");
    // id and aantal_logins are JSON numbers, and Null fields are null.
    EXPECT_NE(json.out.find("{\"id\":3,\"radionaam\":\"Nachtuil\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"opmerking\":\"een, \\\"twee\\\"\\r\\ndrie\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"ma\":null"), std::string::npos);
    EXPECT_NE(json.out.find("\"aantal_logins\":7,\"laatste_login\":null}"), std::string::npos);

    // No format shows a password column or a stored scrambled value with its "v1:" prefix.
    for (const Outcome* listed : {&table, &csv, &json}) {
        EXPECT_EQ(listed->out.find("paswoord"), std::string::npos);
        EXPECT_EQ(listed->out.find("v1:"), std::string::npos);
    }
}

TEST_P(CliTest, AnEmptyDatabaseListsNobody)
{
    // With no users, JSON is an empty array, the table is only its header (widths from the
    // captions), export writes no file but still succeeds with a note, and levels show reports
    // that there is no rights file without making one.
    Exec("DELETE FROM Users");
    EXPECT_EQ(Db({"list", "--format", "json"}).out, "[]\n");
    EXPECT_EQ(Db({"list"}).out, "Id  Radionaam  Voornaam  Achternaam  Functie  Niveau\n");
    const Outcome exported = Db({"export", "--to", program.file("leeg.exp")});
    EXPECT_EQ(exported.status, cli::Success);
    EXPECT_NE(exported.err.find("geen gebruikers"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(program.file("leeg.exp")));
    const Outcome rights = Db({"levels", "show"});
    EXPECT_EQ(rights.status, cli::Success);
    EXPECT_NE(rights.err.find("nog geen rechtenbestand"), std::string::npos) << rights.err;
    EXPECT_FALSE(std::filesystem::exists(ScrambledRightsFile(database)));
}

// The tool and the settings window write the export through the same function: the same bytes.
TEST_P(CliTest, TheExportIsTheSameAsTheWindowsExport)
{
    // The settings window's export is called directly into the program folder, read, and removed,
    // so the tool's default export can be compared with it at the same place.
    RecordSource users;
    users.DatabaseName(DatabaseFile());
    users.Statement(sql::ById);
    ASSERT_EQ(ExportUsers(users, SysteemEncryptie(), program.path()), ExportResult::Written);
    const std::string window = ReadFile(ExportFile(program.path()));
    std::filesystem::remove(ExportFile(program.path()));

    const Outcome exported = Db({"export"});
    ASSERT_EQ(exported.status, cli::Success) << exported.err;
    EXPECT_EQ(ReadFile(ExportFile(program.path())), window);
    ASSERT_EQ(Db({"export", "--to", program.file("elders.exp")}).status, cli::Success);
    EXPECT_EQ(ReadFile(program.file("elders.exp")), window);
    // The export holds the password in unscrambled form, between the remark and the level.
    EXPECT_NE(window.find(";uil;DJ-2;"), std::string::npos);
    // The exported file is readable and writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(program.file("elders.exp")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Export, import into an empty database, export again: the same bytes, remarks with ";" and line breaks and
// accented names included.
TEST_P(CliTest, AnExportImportedIntoAnEmptyDatabaseExportsTheSameBytes)
{
    // User 12 adds accents in every name and a remark with ";" and a CRLF, for the round trip
    // through the export format.
    Exec(
        "INSERT INTO Users (id, voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, funktie, "
        "opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo) VALUES (12, 'Émile', 'Françoise', 'Émile F', '-', "
        "'-', "
        "'Liège', '-', '-', '-', '-', 'een;twee\r\ndrie;vier', '"
        + SysteemEncryptie().Versleutel("déjà") + "', 'DJ-1', '" + std::string(24, '1') + "', '" + std::string(24, '0')
        + "', '" + std::string(24, '0') + "', '" + std::string(24, '0') + "', '" + std::string(24, '0') + "', '"
        + std::string(24, '0') + "', '" + std::string(24, '0') + "')");
    ASSERT_EQ(Db({"export", "--to", program.file("eerste.exp")}).status, cli::Success);
    const std::string other = program.file("ander");
    // A second database folder, made empty by init, receives the import.
    ASSERT_EQ(Cli({"init", other}).status, cli::Success);

    const Outcome imported = Cli({"--database", other, "import", program.file("eerste.exp"), "--yes"});
    ASSERT_EQ(imported.status, cli::Success) << imported.err;
    // "Nieuw: 3" is the plan; the next line is the result once --yes has confirmed it.
    EXPECT_NE(imported.out.find("Nieuw: 3"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("Klaar met import: 3 toegevoegd, 0 gewijzigd, 0 verwijderd."), std::string::npos);
    ASSERT_EQ(Cli({"--database", other, "export", "--to", program.file("tweede.exp")}).status, cli::Success);
    EXPECT_EQ(ReadFile(program.file("tweede.exp")), ReadFile(program.file("eerste.exp")));

    // The same file again changes nothing and asks nothing.
    const Outcome again = Cli({"--database", other, "import", program.file("eerste.exp")});
    EXPECT_EQ(again.status, cli::Success);
    EXPECT_NE(again.out.find("Er is niets te wijzigen."), std::string::npos) << again.out;
}

// The change log of a folder as the tool shows it, oldest change last, with each change's nummer.
std::string LogLines(const Outcome& log)
{
    EXPECT_EQ(log.status, cli::Success) << log.err;
    return log.out;
}

// Moved to the other engine and back, the users export to the same bytes, keep their ids, and an id given once is
// never given again; the change log goes along with its nummers, and the next change follows it.
TEST_P(CliTest, MigrateToTheOtherEngineAndBackKeepsEveryByteAndId)
{
    // Migration needs both engines, so the case is skipped unless a PostgreSQL server is
    // available.
    GB_SKIP_WITHOUT_SERVER(db::Engine::PostgreSQL);
    // User 20 is inserted directly, which writes no log entry; the set, the passwd, the levels
    // change and the delete then make four logged changes.
    Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, opmerking, level) VALUES (20, 'Émile', 'F', "
         "'émile', 'een;twee\r\ndrie', 'DJ-1')");
    ASSERT_EQ(Db({"set", "3", "gsm=0499", "opmerking=één"}).status, cli::Success);
    ASSERT_EQ(Db({"passwd", "8"}, "geheimer\n").status, cli::Success);
    ASSERT_EQ(Db({"levels", "set", "DJ-1", "JinglePad", "1"}).status, cli::Success);
    ASSERT_EQ(Db({"delete", "20", "--yes"}).status, cli::Success); // id 20 is given and gone
    ASSERT_EQ(Db({"export", "--to", program.file("voor.exp")}).status, cli::Success);
    const std::string logBefore = LogLines(Db({"log", "--format", "csv"}));
    // The CSV log holds a line with nummer 4.
    ASSERT_NE(logBefore.find("\r\n4,"), std::string::npos) << logBefore;

    // Whichever engine this instance does not run on.
    const db::Engine other = GetParam() == db::Engine::SQLite ? db::Engine::PostgreSQL : db::Engine::SQLite;
    const std::string there = program.file("elders");
    const std::string back = program.file("terug");
    std::filesystem::create_directories(there);
    std::filesystem::create_directories(back);
    // Each target folder is prepared on its engine for the rest of the case.
    const test::EngineDatabase otherDatabase(other, there);
    const test::EngineDatabase backDatabase(GetParam(), back);

    // The tool reports two users and four log changes, and a check value after "controlegetal"
    // that the return trip must repeat.
    const Outcome moved = Cli({"migrate", database, there});
    ASSERT_EQ(moved.status, cli::Success) << moved.err;
    EXPECT_NE(moved.out.find("2 gebruikers overgezet"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("beide logboeken hebben 4 wijzigingen met "), std::string::npos) << moved.out;
    // A target that already holds users is refused on the second try, naming its users and log
    // changes.
    const Outcome again = Cli({"migrate", database, there});
    EXPECT_EQ(again.status, cli::Failed) << "a target that holds users is refused";
    EXPECT_NE(again.err.find("heeft al 2 gebruikers en 4 wijzigingen in het logboek"), std::string::npos) << again.err;

    const Outcome returned = Cli({"migrate", there, back});
    ASSERT_EQ(returned.status, cli::Success) << returned.err;
    // Compares only the text from "controlegetal" on, since the lines before it name the folders.
    const auto checksum = [](const std::string& out) { return out.substr(out.find("controlegetal")); };
    EXPECT_EQ(checksum(returned.out), checksum(moved.out));
    ASSERT_EQ(Cli({"--database", back, "export", "--to", program.file("na.exp")}).status, cli::Success);
    // After the trip there and back, the export is the same to the byte.
    EXPECT_EQ(ReadFile(program.file("na.exp")), ReadFile(program.file("voor.exp")));
    // Both folders show the same log as the source, whole and filtered by user.
    for (const std::string& folder : {there, back}) {
        EXPECT_EQ(LogLines(Cli({"--database", folder, "log", "--format", "csv"})), logBefore) << folder;
        EXPECT_EQ(LogLines(Cli({"--database", folder, "log", "--user", "nachtuil"})),
                  LogLines(Db({"log", "--user", "nachtuil"})))
            << folder;
    }
    // The new user gets id 21, past the deleted 20, so the id counter moved along with the users.
    for (const std::string& folder : {there, back}) {
        const Outcome added
            = Cli({"--database", folder, "add", "voornaam=Nieuw", "achternaam=N", "level=DJ-1"}, "geheim\n");
        ASSERT_EQ(added.status, cli::Success) << added.err;
        EXPECT_NE(added.out.find("met id 21."), std::string::npos) << folder << ": " << added.out;
        // The next change is logged after the moved ones, with the next nummer.
        const std::string log = LogLines(Cli({"--database", folder, "log", "--format", "csv"}));
        // `header` is the index just past the CSV header line.
        const std::size_t header = log.find("\r\n") + 2;
        // The new change follows with nummer 5, and the log after it is the earlier log unchanged.
        EXPECT_EQ(log.substr(header, 2), "5,") << folder << ": " << log;
        EXPECT_EQ(log.substr(log.find("\r\n", header) + 2), logBefore.substr(header)) << folder;
    }
}

// Between two folders of the same engine too: a target whose log holds changes is refused as one holding users, and
// replaced, log and all, when asked; a source without a log leaves none behind.
TEST_P(CliTest, MigrateRefusesATargetWithALogAndReplacesItWhenAsked)
{
    // The source's log holds one change.
    ASSERT_EQ(Db({"set", "3", "gsm=0499"}).status, cli::Success);
    const std::string target = program.file("doel");
    std::filesystem::create_directories(target);
    const test::EngineDatabase targetDatabase(Engine(), target);
    // The target's add gives id 1 (its first user), and the delete leaves it without users but
    // with two log changes.
    ASSERT_EQ(Cli({"--database", target, "add", "voornaam=Weg", "achternaam=W", "level=DJ-1"}, "geheim\n").status,
              cli::Success);
    ASSERT_EQ(Cli({"--database", target, "delete", "1", "--yes"}).status, cli::Success);
    const std::string targetLog = LogLines(Cli({"--database", target, "log", "--format", "csv"}));

    // A log with changes alone is enough for a refusal, and the target's log stays as it was.
    const Outcome refused = Cli({"migrate", database, target});
    EXPECT_EQ(refused.status, cli::Failed);
    EXPECT_NE(refused.err.find("heeft al 2 wijzigingen in het logboek; er is niets gewijzigd"), std::string::npos)
        << refused.err;
    EXPECT_EQ(LogLines(Cli({"--database", target, "log", "--format", "csv"})), targetLog);

    // --replace-all takes the source's single change in place of the target's two.
    const Outcome replaced = Cli({"migrate", database, target, "--replace-all"});
    ASSERT_EQ(replaced.status, cli::Success) << replaced.err;
    EXPECT_NE(replaced.out.find("beide logboeken hebben 1 wijzigingen"), std::string::npos) << replaced.out;
    EXPECT_EQ(LogLines(Cli({"--database", target, "log", "--format", "csv"})),
              LogLines(Db({"log", "--format", "csv"})));

    const std::string bare = program.file("zonder-logboek");
    std::filesystem::create_directories(bare);
    const test::EngineDatabase bareDatabase(Engine(), bare);
    // A user inserted directly, with no log entry, so the source's log is empty.
    bareDatabase.Exec("INSERT INTO Users (id, voornaam, level) VALUES (4, 'Vier', 'DJ-1')");
    const Outcome emptied = Cli({"migrate", bare, target, "--replace-all"});
    ASSERT_EQ(emptied.status, cli::Success) << emptied.err;
    EXPECT_NE(emptied.out.find("beide logboeken hebben 0 wijzigingen"), std::string::npos) << emptied.out;
    const std::string log = LogLines(Cli({"--database", target, "log", "--format", "csv"}));
    // The first CRLF is the last thing in the output: the log is only its header.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "only the header: " << log;
    // Ids given in the target before stay given: the next user gets 9, past the source's 4 and the 8 moved before.
    const Outcome added = Cli({"--database", target, "add", "voornaam=Nieuw", "achternaam=N", "level=DJ-1"}, "x\n");
    // The target had given id 1 itself and received id 8 from the earlier migration, so its next
    // id is 9 and not one past the source's 4.
    EXPECT_NE(added.out.find("met id 9."), std::string::npos) << added.out;
}

// A second studio PC: a folder holding only a copy of the shared database folder's files (users.pg, the rights
// file) on a server.
class SecondPcTest : public CliFixture
{
protected:
    // Only PostgreSQL: the database folder's files point to a server, which a copy of the folder
    // can share.
    db::Engine Engine() const override { return db::Engine::PostgreSQL; }
};

// The login library's answer for `radionaam` without a password, as one line to compare.
std::string LibraryAccount(gb_login* login, const std::string& radionaam, const gb_login_moment& moment)
{
    // The result is zero-initialized before the call fills it.
    gb_login_result result {};
    char message[GB_LOGIN_MESSAGE_SIZE];
    gb_login_check_account(login, radionaam.c_str(), &moment, &result, message, sizeof message);
    // The allowed flag, the reason, the level, its text, the id, every right and the message go
    // into one string, so comparing two lines compares the whole answer.
    std::string line = std::to_string(result.allowed) + " " + std::to_string(result.reason) + " "
        + std::to_string(result.level) + " " + result.level_text + " " + std::to_string(result.id) + " ";
    for (const int right : result.rights) {
        line += std::to_string(right);
    }
    return line + " " + message;
}

// The users the login library lets in at `moment`, as `who` prints them.
std::string LibraryWho(gb_login* login, const gb_login_moment& moment)
{
    std::string lines;
    char message[GB_LOGIN_MESSAGE_SIZE];
    const auto each = [](void* context, const gb_login_user* user) {
        *static_cast<std::string*>(context)
            += std::to_string(user->id) + "\t" + user->radionaam + "\t" + user->level_text + "\n";
        return 0;
    };
    // The call must succeed; each user it passes is appended as id, name and level, one per line.
    EXPECT_EQ(gb_login_who(login, &moment, each, &lines, message, sizeof message), GB_LOGIN_ALLOWED) << message;
    return lines;
}

// Every user of a folder through the record source: each column of each row, in id order.
std::vector<std::vector<FieldValue>> RecordSourceRows(const std::string& usersFile)
{
    RecordSource users;
    users.DatabaseName(usersFile);
    users.Statement(sql::ById);
    users.Refresh();
    std::vector<std::vector<FieldValue>> rows;
    // Walks every row from the first to Eof, keeping each column of UserColumns in order.
    for (users.MoveFirst(); !users.Eof(); users.MoveNext()) {
        std::vector<FieldValue> row;
        for (const auto column : UserColumns) {
            row.push_back(users.Fields(column));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The tool, the login library and the record source on the second PC reach the same server as on the first, agree
// on every user with each other and with the first PC, and a change made on one PC is what the other reads.
TEST_F(SecondPcTest, TheToolTheLoginLibraryAndTheRecordSourceAgreeOnEveryUser)
{
    const std::string allDay(24, '1');
    // User 11 has a lowercase 'dj-1' and all Saturday, 12 is NONE with all Saturday and Sunday, 13
    // has the unknown level 'DJ-7', and 14 has nothing but its id; together with 3 and 8 that
    // makes six rows.
    Exec("INSERT INTO Users (id, voornaam, radionaam, paswoord, level, za, zo, aantal_logins, laatste_login) VALUES "
         "(11, 'Zoë', 'émile', '"
         + SysteemEncryptie().Versleutel("zoe") + "', 'dj-1', '" + allDay
         + "', NULL, 3, "
           "'2026-12-01 10:00:00'), (12, 'Ödön', 'Zender', NULL, 'NONE', '"
         + allDay + "', '" + allDay + "', NULL, NULL), (13, 'Ab', 'ab', NULL, 'DJ-7', '" + allDay
         + "', NULL, NULL, NULL), (14, NULL, NULL, "
           "NULL, NULL, NULL, NULL, NULL, NULL)");
    // DJ-1 gets Live and DJ-2 gets JinglePad, so both levels have a right.
    for (const std::vector<std::string>& right :
         {std::vector<std::string> {"DJ-1", "Live", "1"}, std::vector<std::string> {"DJ-2", "JinglePad", "2"}}) {
        std::vector<std::string> job = {"levels", "set"};
        job.insert(job.end(), right.begin(), right.end());
        ASSERT_EQ(Db(job).status, cli::Success);
    }
    const std::string secondPc = program.file("tweede-pc");
    // The second PC's folder is a full copy, which on this engine holds users.pg and no users.mdb.
    std::filesystem::copy(database, secondPc, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(std::filesystem::exists(secondPc + "/users.pg"));
    ASSERT_FALSE(std::filesystem::exists(secondPc + "/users.mdb"));

    // The tool: every command that reads, on both PCs.
    for (const std::vector<std::string>& job :
         {std::vector<std::string> {"list", "--format", "json"}, std::vector<std::string> {"list", "--sort", "level"},
          std::vector<std::string> {"who", "--at", "2026-12-12 20:00"}, std::vector<std::string> {"check"},
          std::vector<std::string> {"show", "émile"}, std::vector<std::string> {"levels", "show"},
          std::vector<std::string> {"check-login", "Nachtuil", "--at", "2026-12-12 20:00", "--format", "json"}}) {
        std::vector<std::string> first = {"--database", database};
        std::vector<std::string> second = {"--database", secondPc};
        first.insert(first.end(), job.begin(), job.end());
        second.insert(second.end(), job.begin(), job.end());
        // Both runs get "uil\n" as input, the password that check-login reads for Nachtuil.
        const Outcome here = Cli(first, "uil\n");
        const Outcome there = Cli(second, "uil\n");
        EXPECT_EQ(here.status, cli::Success) << job[0] << ": " << here.err;
        EXPECT_EQ(there.status, here.status) << job[0] << ": " << there.err;
        EXPECT_EQ(there.out, here.out) << job[0];
    }

    // The record source, on both PCs, and the tool's list of ids.
    const auto rows = RecordSourceRows(DatabaseFile());
    // All six users come through the record source, and the second PC reads the same values in
    // each column.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(RecordSourceRows(UsersDatabaseFile(secondPc)), rows);

    // The login library, user by user and for who may log in, on both PCs, at a moment each user is allowed or
    // refused for another reason.
    gb_login* first = gb_login_open(database.c_str());
    gb_login* second = gb_login_open(secondPc.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    gb_login_moment saturday {};
    ASSERT_EQ(gb_login_parse_moment("2026-12-12 20:00", &saturday), 1);
    std::set<std::string> allowedIds;
    const auto column = [](std::string_view name) {
        // The position of a field in UserColumns, the index of that value in each row.
        return static_cast<std::size_t>(std::ranges::find(UserColumns, name) - UserColumns.begin());
    };
    for (const auto& row : rows) {
        const std::string radionaam = row[column("radionaam")].value_or("");
        const std::string id = row[column("id")].value_or("");
        const std::string answer = LibraryAccount(second, radionaam, saturday);
        EXPECT_EQ(answer, LibraryAccount(first, radionaam, saturday)) << radionaam;
        // An allowed answer begins with "1 ", and must carry the user's own id between spaces.
        if (answer.starts_with("1 ")) {
            allowedIds.insert(id);
            EXPECT_NE(answer.find(" " + id + " "), std::string::npos) << "the id of " << radionaam << ": " << answer;
        }
    }
    // At Saturday 20:00 only Anna (DJ-2, JinglePad) and 11 (dj-1, Live, all Saturday) are allowed:
    // 12 is NONE, 13 has an unknown level, 14 has no name, and Bert has no hour.
    EXPECT_EQ(allowedIds, (std::set<std::string> {"3", "11"}));
    const std::string who = LibraryWho(second, saturday);
    EXPECT_EQ(who, LibraryWho(first, saturday));
    // The library's who and the tool's who on the second PC give the same bytes.
    EXPECT_EQ(who, Cli({"--database", secondPc, "who", "--at", "2026-12-12 20:00"}).out);
    gb_login_result result {};
    // A full check with the password finds user 3 under the name in capitals.
    EXPECT_EQ(gb_login_check(second, "NACHTUIL", "uil", &saturday, GB_LOGIN_DETAIL_SHOWN, &result, nullptr, 0),
              GB_LOGIN_ALLOWED);
    EXPECT_EQ(result.id, 3);

    // A change on the second PC is what the first reads, and the other way round.
    ASSERT_EQ(Cli({"--database", secondPc, "set", "3", "gsm=0477"}).status, cli::Success);
    EXPECT_EQ(Stored(3).gsm, "0477");
    ASSERT_EQ(Db({"set", "3", "level=NONE"}).status, cli::Success);
    // After the first PC sets Anna's level to NONE, the second PC's login check refuses her for
    // that reason.
    EXPECT_EQ(gb_login_check(second, "Nachtuil", "uil", &saturday, GB_LOGIN_DETAIL_SHOWN, &result, nullptr, 0),
              GB_LOGIN_LEVEL_NONE);
    EXPECT_EQ(RecordSourceRows(UsersDatabaseFile(secondPc)), RecordSourceRows(DatabaseFile()));
    gb_login_close(first);
    gb_login_close(second);
}

// As init makes a missing folder for users.mdb, so it does for a server; the server's table is made only together
// with users.pg.
TEST_F(SecondPcTest, InitOnAServerMakesAMissingFolderAndTheTableOnlyWithUsersPg)
{
    // GB_TEST_PG holds the server's connection settings; the database name carries the process id,
    // so parallel runs use separate databases.
    const std::string server = std::getenv("GB_TEST_PG");
    const std::string name = "gb_init_" + std::to_string(::getpid());
    const auto administration = db::OpenPostgres(server + " dbname=postgres", db::OpenOptions {});
    administration->Execute("DROP DATABASE IF EXISTS " + name);
    administration->Execute("CREATE DATABASE " + name);
    const std::string conninfo = server + " dbname=" + name;
    const std::string folder = program.file("nieuw/gedeeld");
    // The nested folder does not exist yet; init makes it along with users.pg.
    const Outcome made = Cli({"init", folder, "--server", conninfo});
    EXPECT_EQ(made.status, cli::Success) << made.err;
    EXPECT_TRUE(std::filesystem::exists(folder + "/users.pg"));
    const Outcome listed = Cli({"--database", folder, "list", "--format", "csv"});
    EXPECT_EQ(listed.status, cli::Success) << listed.err;
    // A second init against the same server database is refused because its users table exists,
    // and no users.pg is written in the other folder.
    const Outcome again = Cli({"init", program.file("elders"), "--server", conninfo});
    EXPECT_EQ(again.status, cli::Failed);
    EXPECT_NE(again.err.find("heeft al een tabel users"), std::string::npos) << again.err;
    EXPECT_FALSE(std::filesystem::exists(program.file("elders/users.pg")));
    administration->Execute("DROP DATABASE " + name + " WITH (FORCE)");

    // A folder that does not take users.pg leaves no table on the server: init, run again, then succeeds.
    administration->Execute("CREATE DATABASE " + name);
    const std::string closed = program.file("dicht");
    std::filesystem::create_directories(closed);
    // Nobody may look into the folders, but not write the database folder.
    std::filesystem::permissions(program.path(),
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    // AsNobody returns the lambda's string, which packs the status and the error text into one
    // value.
    const std::string refused = test::AsNobody([&] {
        const Outcome outcome = Cli({"init", closed, "--server", conninfo});
        return std::to_string(outcome.status) + " " + outcome.err;
    });
    EXPECT_EQ(refused.substr(0, 2), "1 ") << refused;
    EXPECT_NE(refused.find("users.pg"), std::string::npos) << refused;
    // The refused init left no users table on the server, so the retry as the test's own user can
    // make it.
    EXPECT_TRUE(db::OpenPostgres(conninfo, db::OpenOptions {})->Columns("users").empty());
    const Outcome retried = Cli({"init", closed, "--server", conninfo});
    EXPECT_EQ(retried.status, cli::Success) << retried.err;
    administration->Execute("DROP DATABASE " + name + " WITH (FORCE)");
}

// Nothing is written before the operator confirms; a refused line is named with its line number.
TEST_P(CliTest, ImportShowsWhatItWillDoAndWritesOnlyWhenConfirmed)
{
    const std::string file = program.file("nieuw.exp");
    // Seven day fields: Monday all day, the other six closed.
    const std::string days = ";" + std::string(24, '1') + ";" + std::string(24, '0') + ";" + std::string(24, '0') + ";"
        + std::string(24, '0') + ";" + std::string(24, '0') + ";" + std::string(24, '0') + ";" + std::string(24, '0');
    WriteFile(file,
              "Anna;Smet;NACHTUIL;-;-;Gent;-;-;-;-;-;nieuw;DJ-3" + days
                  + "\r\n"
                    "half;regel\r\n"
                    "Carl;Cools;Carl Cools;-;-;-;-;-;-;-;-;carl;DJ-1"
                  + days + "\r\n");
    const auto before = Files();
    // A dry run, an "n" and no answer at all must each show the plan and write nothing.
    const std::vector<std::pair<std::vector<std::string>, std::string>> declined = {
        {{"import", file, "--dry-run"}, ""},
        {{"import", file}, "n\n"},
        {{"import", file}, ""},
    };
    for (const auto& [arguments, answer] : declined) {
        const Outcome outcome = Db(arguments, answer);
        EXPECT_NE(outcome.out.find("Nieuw: 1, gewijzigd: 1"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("regel 2: "), std::string::npos) << outcome.out;
        EXPECT_EQ(Files(), before);
    }
    // A declined import ends with status 1.
    EXPECT_EQ(Db({"import", file}, "n\n").status, cli::Failed);

    // With --replace-all and "ja", Carl is added, Anna changed, and Bert, absent from the file,
    // removed; the one refused line makes the status PartlyImported.
    const Outcome confirmed = Db({"import", file, "--replace-all"}, "ja\n");
    ASSERT_EQ(confirmed.status, cli::PartlyImported) << confirmed.err;
    EXPECT_NE(confirmed.out.find("Klaar met import: 1 toegevoegd, 1 gewijzigd, 1 verwijderd; 1 regel geweigerd."),
              std::string::npos)
        << confirmed.out;
    EXPECT_NE(confirmed.out.find("te verwijderen: 1"), std::string::npos) << confirmed.out;
    const UserForm anna = Stored(3);
    EXPECT_EQ(anna.radionaam, "NACHTUIL");
    EXPECT_EQ(anna.gemeente, "Gent");
    EXPECT_EQ(anna.paswoord, "nieuw");
    EXPECT_EQ(anna.level, "DJ-3");
    EXPECT_EQ(Stored(9).radionaam, "Carl Cools");
    EXPECT_TRUE(Stored(8).radionaam.empty()) << "Bert is not in the file and --replace-all removes him";

    // A missing import file fails with its name in the message.
    const Outcome missing = Db({"import", program.file("nergens.exp")});
    EXPECT_EQ(missing.status, cli::Failed);
    EXPECT_NE(missing.err.find("nergens.exp"), std::string::npos) << missing.err;
}

struct SeparatorCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string input; // the password, where the command reads one
    std::string field; // as the message names it; empty when the command is done
};

void PrintTo(const SeparatorCase& c, std::ostream* os)
{
    *os << c.name;
}

class SeparatorTest : public CliFixture, public testing::WithParamInterface<SeparatorCase>
{
};

// ";" or a line break is taken in the remark only: elsewhere the export could not read the user back.
TEST_P(SeparatorTest, RefusesASeparatorOutsideTheRemark)
{
    const auto before = Files();
    // Runs the case's command with its password input; a case with an empty `field` must succeed.
    const Outcome outcome = Db(GetParam().arguments, GetParam().input);
    if (GetParam().field.empty()) {
        EXPECT_EQ(outcome.status, cli::Success) << outcome.err;
        return;
    }
    EXPECT_EQ(outcome.status, cli::Failed);
    // The refusal names the field by its Dutch caption, and says that nothing was changed.
    EXPECT_NE(outcome.err.find(GetParam().field + " mag geen \";\" of regeleinde bevatten"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("Er is niets gewijzigd."), std::string::npos) << outcome.err;
    EXPECT_EQ(Files(), before);
}

// The password from the input, an option value and the radio name with a line break are refused; a
// remark with both ";" and "\n" is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeparatorTest,
    testing::Values(
        SeparatorCase {"add_password", {"add", "voornaam=Cc", "achternaam=Dd", "level=DJ-1"}, "ge;heim\n", "Paswoord"},
        SeparatorCase {"add_mobile", {"add", "voornaam=Cc", "achternaam=Dd", "level=DJ-1", "gsm=0470;1"}, "x\n", "GSM"},
        SeparatorCase {
            "add_remark", {"add", "voornaam=Cc", "achternaam=Dd", "level=DJ-1", "opmerking=a;b\nc"}, "x\n", ""},
        SeparatorCase {"set_level", {"set", "3", "level=DJ;2"}, "", "Toegangsniveau"},
        SeparatorCase {"set_name_line_break", {"set", "3", "radionaam=Nacht\nuil"}, "", "Radionaam"},
        SeparatorCase {"passwd", {"passwd", "8"}, "b;ert\n", "Paswoord"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ImportStatusCase
{
    const char* name;
    std::string content;
    std::vector<std::string> options;
    int status;
    bool written;
};

void PrintTo(const ImportStatusCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string ImportLine(const std::string& name)
{
    // A full export line with the given radio name and seven closed days; with an empty name the
    // line is refused.
    std::string line = "Carl;Cools;" + name + ";-;-;-;-;-;-;-;-;carl;DJ-1";
    for (int day = 0; day < 7; ++day) {
        line += ";" + std::string(24, '0');
    }
    return line + "\r\n";
}

class ImportStatusTest : public CliFixture, public testing::WithParamInterface<ImportStatusCase>
{
};

// 0: every line imported; 1: every line refused, nothing written (not even with --replace-all); 3: some lines
// refused and the rest written, or already so.
TEST_P(ImportStatusTest, TheStatusSaysWhetherLinesWereRefused)
{
    const std::string file = program.file("status.exp");
    WriteFile(file, GetParam().content);
    const auto before = Files();
    std::vector<std::string> arguments = {"import", file};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    // Run without input, so only --yes or --dry-run decides whether the import is written.
    const Outcome outcome = Db(arguments);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.out << outcome.err;
    // `written` says whether any file of the folder changed.
    EXPECT_EQ(Files() != before, GetParam().written) << outcome.out << outcome.err;
    if (GetParam().status == cli::Failed) {
        // When every line is refused, the error says so and the output counts two refused lines.
        EXPECT_NE(outcome.err.find("Elke regel van \"" + file + "\" is geweigerd; er is niets geïmporteerd."),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.out.find("geweigerd: 2\n"), std::string::npos) << outcome.out;
    }
}

// A file with only refused lines fails and writes nothing, even with --replace-all, which then
// removes nobody; one good line makes the status PartlyImported, written unless it is a dry run.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportStatusTest,
    testing::Values(
        ImportStatusCase {"all_imported", ImportLine("Carl"), {"--yes"}, cli::Success, true},
        ImportStatusCase {"all_refused", "kort\r\n" + ImportLine(""), {"--yes"}, cli::Failed, false},
        ImportStatusCase {"all_refused_replacing_all",
                          "kort\r\n" + ImportLine("").substr(0, 40) + "\r\n",
                          {"--yes", "--replace-all"},
                          cli::Failed,
                          false},
        ImportStatusCase {"all_refused_dry_run", "kort\r\n" + ImportLine(""), {"--dry-run"}, cli::Failed, false},
        ImportStatusCase {"some_refused", "kort\r\n" + ImportLine("Carl"), {"--yes"}, cli::PartlyImported, true},
        ImportStatusCase {
            "some_refused_dry_run", "kort\r\n" + ImportLine("Carl"), {"--dry-run"}, cli::PartlyImported, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(CliTest, ExportNamesTheValuesItCannotHoldAndWritesTheFile)
{
    // The radio name holds letters outside Windows-1252 and the gsm a ";".
    Exec("UPDATE Users SET radionaam = 'Łukasz Dvořák', gsm = '0470;12' WHERE id = 3");
    const Outcome exported = Db({"export", "--to", program.file("waarschuwing.exp")});
    EXPECT_EQ(exported.status, cli::Success) << exported.err;
    // The export still succeeds, naming the user and, per field, what the export cannot hold;
    // Bert, whose values fit, is not named.
    EXPECT_NE(exported.err.find("  Łukasz Dvořák (id 3): tekens buiten Windows-1252, geschreven als \"?\", in "
                                "radionaam; \";\" of een regeleinde in gsm"),
              std::string::npos)
        << exported.err;
    EXPECT_EQ(exported.err.find("Bert"), std::string::npos) << exported.err;
    // In the file, Ł and ř became "?" and á is kept as its one Windows-1252 byte.
    EXPECT_NE(ReadFile(program.file("waarschuwing.exp")).find(";?ukasz Dvo?\xE1k;"), std::string::npos);
}

// The rights are changed through the levels window's own sequence: foreign sections and keys survive, and no
// plain file is left.
TEST_P(CliTest, LevelsSetChangesOneRightAndKeepsTheRestOfTheFile)
{
    // A plain rights file with a foreign key (Eigen) and a foreign section (Studio) is scrambled
    // into the rights file.
    WriteFile(program.file("plain.ini"), "[DJ1]\r\nLive=1\r\nSemi=2\r\nEigen=ja\r\n[Studio]\r\nKleur=rood\r\n");
    SysteemEncryptie().VersleutelBestand(program.file("plain.ini"), ScrambledRightsFile(database));

    // The level and the right, given in lower case, are accepted and written as BOSS and Shutdown.
    const Outcome set = Db({"levels", "set", "boss", "shutdown", "1"});
    ASSERT_EQ(set.status, cli::Success) << set.err;
    EXPECT_FALSE(std::filesystem::exists(PlainRightsFile(database)));
    SysteemEncryptie().OntsleutelBestand(ScrambledRightsFile(database), program.file("after.ini"));
    const std::string after = ReadFile(program.file("after.ini"));
    EXPECT_EQ(ini::Read(after, "BOSS", "Shutdown"), "1");
    EXPECT_EQ(ini::Read(after, "DJ1", "Live"), "1");
    EXPECT_EQ(ini::Read(after, "DJ1", "Semi"), "2");
    EXPECT_EQ(ini::Read(after, "DJ1", "Eigen"), "ja");
    EXPECT_EQ(ini::Read(after, "Studio", "Kleur"), "rood");

    const Outcome shown = Db({"levels", "show"});
    ASSERT_EQ(shown.status, cli::Success) << shown.err;
    // Each right is a line with its value for DJ-1, DJ-2, DJ-3 and BOSS and its description.
    EXPECT_NE(shown.out.find("Live          1     0     0     0     Volledige toegang"), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("Shutdown      0     0     0     1     Afsluiten"), std::string::npos) << shown.out;
}

TEST_P(CliTest, LevelsShowWritesNothing)
{
    // The set makes the rights file first, so that show has one to read and must leave it
    // untouched.
    ASSERT_EQ(Db({"levels", "set", "DJ-3", "Edit", "2"}).status, cli::Success);
    const auto before = Files();
    const Outcome shown = Db({"levels", "show"});
    ASSERT_EQ(shown.status, cli::Success) << shown.err;
    EXPECT_NE(shown.out.find("Edit          0     0     2     0     Aanpassingen"), std::string::npos) << shown.out;
    EXPECT_EQ(Files(), before);
}

// What the tool does with names that differ in case or accents, ids and the studio software's counters: the same on
// each engine, to the byte.
struct ParityCase
{
    const char* name;
    // Run directly on the database before the steps, as a write by another program.
    std::string sql; // run as another program would, before the steps
    std::vector<std::pair<std::vector<std::string>, std::string>> steps; // commands, each with its standard input
    std::vector<std::string> command; // the command whose output is checked
    std::string input;
    std::string expected; // the whole output, or a part of it where `part`
    bool part = false;
    std::string absent = {}; // what the output must not hold
};

void PrintTo(const ParityCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParityTest : public CliFixture, public testing::WithParamInterface<std::tuple<db::Engine, ParityCase>>
{
protected:
    // The engine is the first element of the tuple, the case the second.
    db::Engine Engine() const override { return std::get<0>(GetParam()); }
};

// Five more users who may log in all Saturday, named as "Nachtuil" (id 3) and each other but for case or accents.
const std::string Alike = "INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level, za) VALUES "
                          "(10, 'E', 'M', 'émile', NULL, 'DJ-2', '"
    + std::string(24, '1')
    + "'), "
      "(11, 'E', 'M', 'Émile', NULL, 'DJ-2', '"
    + std::string(24, '1')
    + "'), "
      "(12, 'B', 'B', 'bert', NULL, 'DJ-2', '"
    + std::string(24, '1')
    + "'), "
      "(13, 'Z', 'Z', 'Zoë', NULL, 'DJ-2', '"
    + std::string(24, '1')
    + "'), "
      "(14, 'N', 'N', 'NACHTUIL', NULL, 'DJ-2', '"
    + std::string(24, '1') + "')";

TEST_P(ParityTest, TheToolAnswersTheSameOnEachEngine)
{
    const ParityCase& c = std::get<1>(GetParam());
    // A case without SQL changes nothing before its steps.
    if (!c.sql.empty()) {
        Exec(c.sql);
    }
    for (const auto& [arguments, input] : c.steps) {
        const Outcome step = Db(arguments, input);
        // Every step must succeed, or the case stops there.
        ASSERT_EQ(step.status, cli::Success) << arguments[0] << ": " << step.err;
    }
    const Outcome outcome = Db(c.command, c.input);
    // With `part`, the output need only contain the expected text; otherwise it must equal it byte
    // for byte.
    if (c.part) {
        EXPECT_NE(outcome.out.find(c.expected), std::string::npos) << outcome.out << outcome.err;
    } else {
        EXPECT_EQ(outcome.out, c.expected) << outcome.err;
    }
    if (!c.absent.empty()) {
        EXPECT_EQ(outcome.out.find(c.absent), std::string::npos) << outcome.out;
    }
}

// Every engine is combined with every case. In who and list, "bert" sorts before "Bert Aerts" as
// the shorter, Nachtuil (3) before NACHTUIL (14) by id, Zoë among the Z's, and Émile before émile
// by their bytes; Bert Aerts, without hours, is not in who.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParityTest,
    testing::Combine(
        testing::ValuesIn(test::Engines()),
        testing::Values(
            // ASCII letters sort without regard to case (ties by id); other characters by their bytes, after "z".
            ParityCase {"who_sorts_ascii_without_regard_to_case",
                        Alike,
                        {{{"levels", "set", "DJ-2", "Live", "1"}, ""}},
                        {"who", "--at", "2026-12-12 20:00"},
                        "",
                        "12\tbert\tDJ-2\n3\tNachtuil\tDJ-2\n14\tNACHTUIL\tDJ-2\n13\tZo\xC3\xAB\tDJ-2\n"
                        "11\t\xC3\x89mile\tDJ-2\n10\t\xC3\xA9mile\tDJ-2\n"},
            ParityCase {"list_sorts_as_who",
                        Alike,
                        {},
                        {"list", "--sort", "radionaam"},
                        "",
                        "Id  Radionaam   Voornaam  Achternaam  Functie      Niveau\n"
                        "12  bert        B         B                        DJ-2\n"
                        "8   Bert Aerts  Bert      Aerts       Technicus    BOSS\n"
                        "3   Nachtuil    Anna      Smet        Presentator  DJ-2\n"
                        "14  NACHTUIL    N         N                        DJ-2\n"
                        "13  Zo\xC3\xAB         Z         Z                        DJ-2\n"
                        "11  \xC3\x89mile       E         M                        DJ-2\n"
                        "10  \xC3\xA9mile       E         M                        DJ-2\n"},
            ParityCase {"list_sorts_first_names_so_too",
                        Alike,
                        {},
                        {"list", "--sort", "voornaam"},
                        "",
                        "Id  Radionaam   Voornaam  Achternaam  Functie      Niveau\n"
                        "3   Nachtuil    Anna      Smet        Presentator  DJ-2\n"
                        "12  bert        B         B                        DJ-2\n"
                        "8   Bert Aerts  Bert      Aerts       Technicus    BOSS\n"
                        "10  \xC3\xA9mile       E         M                        DJ-2\n"
                        "11  \xC3\x89mile       E         M                        DJ-2\n"
                        "14  NACHTUIL    N         N                        DJ-2\n"
                        "13  Zo\xC3\xAB         Z         Z                        DJ-2\n"},
            // Names alike but for the case of ASCII letters are one name at the login; accents count.
            ParityCase {"check_finds_names_alike_but_for_ascii_case",
                        Alike,
                        {},
                        {"check"},
                        "",
                        "14\tNACHTUIL\tDe radionaam \"NACHTUIL\" hoort ook bij een andere gebruiker",
                        true,
                        "10\t\xC3\xA9mile\tDe radionaam"},
            ParityCase {
                "check_says_the_same_of_every_user",
                Alike + ", (15, NULL, NULL, NULL, NULL, 'dj-7', NULL), (16, 'O', 'O', ' ', NULL, NULL, NULL)",
                {{{"levels", "set", "DJ-2", "Live", "1"}, ""}},
                {"check"},
                "",
                "15\t\tHet toegangsniveau \"dj-7\" bestaat niet: kies NONE, DJ-1, DJ-2, DJ-3 of BOSS, anders kan "
                "deze gebruiker niet aanmelden.\n"
                "15\t\tDeze gebruiker heeft een toegangsniveau maar geen enkel toegangsuur: vink de uren aan op "
                "het tabblad \"Toegangsuren\", of zet het niveau op NONE.\n"
                "8\tBert Aerts\tHet toegangsniveau BOSS geeft geen enkel recht: geef het rechten in "
                "\"Gebruikersniveaus bepalen\" of kies een ander niveau.\n"
                "8\tBert Aerts\tDeze gebruiker heeft een toegangsniveau maar geen enkel toegangsuur: vink de "
                "uren aan op het tabblad \"Toegangsuren\", of zet het niveau op NONE.\n"
                "3\tNachtuil\tDe radionaam \"Nachtuil\" hoort ook bij een andere gebruiker: geef elke "
                "gebruiker een eigen radionaam, want bij het aanmelden telt de radionaam (hoofdletters of "
                "niet).\n"
                "14\tNACHTUIL\tDe radionaam \"NACHTUIL\" hoort ook bij een andere gebruiker: geef elke "
                "gebruiker een eigen radionaam, want bij het aanmelden telt de radionaam (hoofdletters of "
                "niet).\n"
                "6 waarschuwing(en) bij 4 van 9 gebruiker(s).\n"},
            ParityCase {"check_login_folds_ascii_case_only",
                        Alike,
                        {{{"levels", "set", "DJ-2", "Live", "1"}, ""}, {{"passwd", "13"}, "zoe\n"}},
                        {"check-login", "ZO\xC3\x8B", "--at", "2026-12-12 20:00"},
                        "zoe\n",
                        "Geweigerd: Onbekende gebruiker\n"},
            ParityCase {"check_login_of_an_ascii_name_in_other_case",
                        Alike,
                        {{{"levels", "set", "DJ-2", "Live", "1"}, ""}, {{"passwd", "12"}, "bert\n"}},
                        {"check-login", "BERT", "--at", "2026-12-12 20:00"},
                        "bert\n",
                        "Toegestaan: gebruiker 12, toegangsniveau DJ-2\n",
                        true},
            // An id is given once: deleting the highest and adding gives the next, also after the program ends.
            ParityCase {"an_id_deleted_is_never_given_again",
                        Alike,
                        {{{"delete", "14", "--yes"}, ""}, {{"delete", "13", "--yes"}, ""}},
                        {"add", "voornaam=Nieuw", "achternaam=N", "level=DJ-1"},
                        "geheim\n",
                        "met id 15.",
                        true},
            ParityCase {"an_id_deleted_as_the_highest_is_not_given_again",
                        "",
                        {{{"delete", "8", "--yes"}, ""}},
                        {"add", "voornaam=Nieuw", "achternaam=N", "level=DJ-1"},
                        "geheim\n",
                        "met id 9.",
                        true},
            // The counters of the studio software stay as it wrote them through saves, passwords and login checks.
            ParityCase {"saves_and_login_checks_keep_the_studio_counters",
                        "UPDATE Users SET aantal_logins = 41, laatste_login = '2026-12-11 21:05:00' WHERE id = 3",
                        {{{"set", "3", "gsm=0499"}, ""},
                         {{"passwd", "3"}, "uil2\n"},
                         {{"levels", "set", "DJ-2", "Live", "1"}, ""},
                         {{"check-login", "Nachtuil", "--at", "2026-12-12 21:00"}, "uil2\n"}},
                        {"show", "3"},
                        "",
                        "Aantal logins:   41\nLaatste login:   2026-12-11 21:05:00\n",
                        true})),
    [](const testing::TestParamInfo<std::tuple<db::Engine, ParityCase>>& info) {
        // The instance name joins the engine and the case's name.
        return test::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// The studio software's own decision, through the login library: the week of the grid, the level's rights.
TEST_P(CliTest, CheckLoginAndWhoAgreeWithTheGridAndTheRights)
{
    // DJ-2 gets JinglePad, so Anna's level lets her in.
    ASSERT_EQ(Db({"levels", "set", "DJ-2", "JinglePad", "1"}).status, cli::Success);
    // 2026-12-12 is a Saturday: Anna ("Nachtuil", DJ-2) may log in from 20:00, and all Sunday.
    const std::vector<std::tuple<std::string, std::string, std::string, int, std::string>> cases = {
        {"Nachtuil", "uil", "2026-12-12 20:00", cli::Success, "Toegestaan: gebruiker 3, toegangsniveau DJ-2\n"},
        {"nachtuil", "uil", "2026-12-13 00:00", cli::Success, "Toegestaan: gebruiker 3"},
        {"Nachtuil", "uil", "2026-12-12 19:59", cli::Failed, "Geweigerd: Geen toegang op zaterdag om 19:59\n"},
        {"Nachtuil", "uul", "2026-12-12 21:00", cli::Failed, "Geweigerd: Verkeerd paswoord\n"},
        {"Niemand", "uil", "2026-12-12 21:00", cli::Failed, "Geweigerd: Onbekende gebruiker\n"},
        {"Bert Aerts", "bert", "2026-12-12 21:00", cli::Failed, "Geweigerd: Geen toegang op zaterdag om 21:00\n"},
    };
    for (const auto& [name, password, at, status, expected] : cases) {
        const Outcome outcome = Db({"check-login", name, "--at", at}, password + "\n");
        EXPECT_EQ(outcome.status, status) << name << " " << at << outcome.err;
        // rfind(expected, 0) is 0 only when the output starts with `expected`.
        EXPECT_EQ(outcome.out.rfind(expected, 0), 0u) << name << " " << at << "\n" << outcome.out;
    }
    const Outcome allowed = Db({"check-login", "Nachtuil", "--at", "2026-12-12 23:59"}, "uil\n");
    // An allowed login lists each right with its value: JinglePad 1, Live 0.
    EXPECT_NE(allowed.out.find("  JinglePad   1\n"), std::string::npos) << allowed.out;
    EXPECT_NE(allowed.out.find("  Live        0\n"), std::string::npos) << allowed.out;

    // Only Anna may log in at 20:00, and at 19:00 nobody, which gives empty output.
    EXPECT_EQ(Db({"who", "--at", "2026-12-12 20:00"}).out, "3\tNachtuil\tDJ-2\n");
    EXPECT_EQ(Db({"who", "--at", "2026-12-12 19:00"}).out, "");
    const Outcome badMoment = Db({"who", "--at", "2026-12-12 25:00"});
    EXPECT_EQ(badMoment.status, cli::WrongUsage);
    // An hour of 25 is a usage error whose message shows the expected form.
    EXPECT_NE(badMoment.err.find("JJJJ-MM-DD UU:MM"), std::string::npos);
    // "vreemd" is not made in this case, so who there fails with status 1.
    EXPECT_EQ(Cli({"--database", program.file("vreemd"), "who"}).status, cli::Failed);
}

// There are no rights yet: Anna (DJ-2) has hours but her level no right; Bert is a BOSS without a right or an hour; a
// third user has an unknown level and a radio name that Anna has too, in other letters.
TEST_P(CliTest, CheckSaysWhatKeepsEachUserFromLoggingInAndWritesNothing)
{
    // User 9 has Anna's radio name in capitals, an unknown level and all Saturday.
    Exec("INSERT INTO Users (id, radionaam, level, za) VALUES (9, 'NACHTUIL', 'DJ-7', '" + std::string(24, '1') + "')");
    const auto before = Files();
    const Outcome checked = Db({"check"});
    ASSERT_EQ(checked.status, cli::Success) << checked.err;
    EXPECT_EQ(Files(), before);
    // Users come in radio-name order, ties by id, each with its warnings in WarningKind order.
    // User 9's unknown level gets no rights warning, and its Saturday hours keep it from NoHours.
    const std::vector<std::string> expected = {
        "8\tBert Aerts\tHet toegangsniveau BOSS geeft geen enkel recht",
        "8\tBert Aerts\tDeze gebruiker heeft een toegangsniveau maar geen enkel toegangsuur",
        "3\tNachtuil\tHet toegangsniveau DJ-2 geeft geen enkel recht",
        "3\tNachtuil\tDe radionaam \"Nachtuil\" hoort ook bij een andere gebruiker",
        "9\tNACHTUIL\tHet toegangsniveau \"DJ-7\" bestaat niet",
        "9\tNACHTUIL\tDe radionaam \"NACHTUIL\" hoort ook bij een andere gebruiker",
        "6 waarschuwing(en) bij 3 van 3 gebruiker(s).",
    };
    std::istringstream lines(checked.out);
    std::string line;
    for (const auto& start : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << checked.out;
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;

    // After DJ-2 gets a right and users 8 and 9 are gone, Anna has no warning left.
    ASSERT_EQ(Db({"levels", "set", "DJ-2", "JinglePad", "1"}).status, cli::Success);
    Exec("DELETE FROM Users WHERE id IN (8, 9)");
    EXPECT_EQ(Db({"check"}).out, "Geen waarschuwingen bij 1 gebruiker(s).\n");
}

// An open levels window holds the plain file; its save would later undo the change and drop the foreign entries.
TEST_P(CliTest, LevelsSetWaitsForAnOpenLevelsWindow)
{
    // The set makes the rights file before the plain file, as an open levels window would hold it,
    // appears.
    ASSERT_EQ(Db({"levels", "set", "DJ-1", "Live", "1"}).status, cli::Success);
    WriteFile(PlainRightsFile(database), "[DJ1]\r\nLive=1\r\n");
    const auto before = Files();
    const Outcome outcome = Db({"levels", "set", "DJ-1", "Live", "0"});
    EXPECT_EQ(outcome.status, cli::Failed);
    EXPECT_NE(outcome.err.find("venster Toegangsniveaus is open"), std::string::npos) << outcome.err;
    EXPECT_EQ(Files(), before);
}

TEST_P(CliTest, ATamperedRightsFileIsRefusedAndKept)
{
    // A rights file whose content is not a valid scrambled file.
    WriteFile(ScrambledRightsFile(database), "GBSEC\x01 not really scrambled");
    const auto before = Files();
    const std::vector<std::vector<std::string>> commands = {{"levels", "show"}, {"levels", "set", "DJ-1", "Live", "1"}};
    for (const auto& command : commands) {
        const Outcome outcome = Db(command);
        EXPECT_EQ(outcome.status, cli::Failed);
        // Both commands fail naming the rights file, and leave every file as it was.
        EXPECT_NE(outcome.err.find("userlevels.sec"), std::string::npos) << outcome.err;
        EXPECT_EQ(Files(), before);
    }
}

TEST_P(CliTest, ReportsAreWrittenAsPdf)
{
    for (const std::string report : {"statistieken", "telefoon"}) {
        const std::string pdf = program.file(report + ".pdf");
        const Outcome outcome = Db({"report", report, "--pdf", pdf});
        ASSERT_EQ(outcome.status, cli::Success) << outcome.err;
        const std::string bytes = ReadFile(pdf);
        // Each report is a PDF file of more than 1000 bytes.
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        EXPECT_GT(bytes.size(), 1000u);
    }
    // A report that fails leaves an earlier PDF as it was.
    WriteFile(program.file("rep/telefoon.rpt"), "dit is geen rapport");
    const Outcome failed = Db({"report", "telefoon", "--pdf", program.file("statistieken.pdf")});
    EXPECT_EQ(failed.status, cli::Failed);
    EXPECT_EQ(ReadFile(program.file("statistieken.pdf")).substr(0, 5), "%PDF-");
}

TEST_P(CliTest, HelpAndVersionAnswerOnStandardOutput)
{
    const Outcome help = Cli({"--help"});
    EXPECT_EQ(help.status, cli::Success);
    // The general help lists each command's form, and a command's own help explains it further.
    EXPECT_NE(help.out.find("hours ID DAG VAN-TOT on|off"), std::string::npos);
    const Outcome hoursHelp = Cli({"hours", "--help"});
    EXPECT_EQ(hoursHelp.status, cli::Success);
    EXPECT_NE(hoursHelp.out.find("het uur TOT niet inbegrepen"), std::string::npos);
    const Outcome version = Cli({"--version"});
    EXPECT_EQ(version.status, cli::Success);
    EXPECT_EQ(version.out.rfind("gebruikersbeheer-cli ", 0), 0u);
}

TEST_P(CliTest, DashHIsHelpForTheToolAndEachCommand)
{
    // -h works before the command, after it, before a command name, and after a positional
    // argument.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-h"}, "Gebruik: gebruikersbeheer-cli [--database MAP] COMMANDO"},
        {{"show", "-h"}, "Gebruik: gebruikersbeheer-cli [--database MAP] show ID|RADIONAAM"},
        {{"-h", "who"}, "Gebruik: gebruikersbeheer-cli [--database MAP] who"},
        {{"import", "x.exp", "-h"}, "Gebruik: gebruikersbeheer-cli [--database MAP] import BESTAND"},
    };
    for (const auto& [arguments, expected] : cases) {
        const Outcome outcome = Cli(arguments);
        EXPECT_EQ(outcome.status, cli::Success) << arguments.front() << outcome.err;
        EXPECT_EQ(outcome.out.rfind(expected, 0), 0u) << outcome.out;
    }
    // After "--" it is a word like any other.
    EXPECT_EQ(Db({"show", "--", "-h"}).status, cli::Failed);
}

// Status 1 promises that nothing changed: a job whose report cannot be written after its change says 4.
TEST_P(CliTest, AChangeWhoseReportCannotBeWrittenIsNoFailure)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::function<bool()> changed;
    };
    // The changing commands still change the database and end with OutputLost; the reading
    // commands, having written nothing, fail with status 1. hours[8] is Monday's hour 8, the one
    // that "ma 8-9 on" opens.
    const std::vector<Case> cases = {
        {{"set", "3", "gemeente=Gent"}, "", cli::OutputLost, [this] { return Stored(3).gemeente == "Gent"; }},
        {{"hours", "8", "ma", "8-9", "on"}, "", cli::OutputLost, [this] { return Stored(8).hours[8]; }},
        {{"passwd", "8"}, "nieuw\n", cli::OutputLost, [this] { return Stored(8).paswoord == "nieuw"; }},
        {{"add", "voornaam=Carl", "achternaam=Cools", "level=DJ-1"},
         "carl\n",
         cli::OutputLost,
         [this] { return Stored(9).radionaam == "Carl Cools"; }},
        {{"delete", "8", "--yes"}, "", cli::OutputLost, [this] { return Stored(8).radionaam.empty(); }},
        {{"levels", "set", "DJ-1", "Live", "1"},
         "",
         cli::OutputLost,
         [this] { return std::filesystem::exists(ScrambledRightsFile(database)); }},
        {{"list"}, "", cli::Failed, [] { return false; }},
        {{"show", "3"}, "", cli::Failed, [] { return false; }},
        {{"who"}, "", cli::Failed, [] { return false; }},
    };
    for (const auto& c : cases) {
        // Run with the database and with an output that takes nothing.
        const Outcome outcome = Cli(c.arguments, c.input, true, true);
        EXPECT_EQ(outcome.status, c.status) << c.arguments.front() << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("uitvoer kan niet geschreven worden"), std::string::npos) << outcome.err;
        // The change must have happened exactly when the status is OutputLost.
        EXPECT_EQ(c.changed(), c.status == cli::OutputLost) << c.arguments.front();
    }
}

// One user as JSON: the object of list --format json, and the login check and who as documented.
TEST_P(CliTest, ShowCheckLoginAndWhoSpeakJson)
{
    const Outcome list = Db({"list", "--format", "json", "--sort", "id"});
    ASSERT_EQ(list.status, cli::Success);
    const Outcome show = Db({"show", "Nachtuil", "--format", "json"});
    ASSERT_EQ(show.status, cli::Success) << show.err;
    ASSERT_EQ(show.out.back(), '\n');
    // The object without its final line break.
    const std::string object = show.out.substr(0, show.out.size() - 1);
    EXPECT_EQ(object.rfind("{\"id\":3,\"radionaam\":\"Nachtuil\",", 0), 0u) << object;
    // Anna comes first in id order, so in the list her object ends in a comma before Bert's line.
    EXPECT_NE(list.out.find("\n" + object + ",\n"), std::string::npos) << list.out << "\n" << object;
    EXPECT_NE(object.find("\"opmerking\":\"een, \\\"twee\\\"\\r\\ndrie\""), std::string::npos) << object;
    EXPECT_EQ(object.find("paswoord"), std::string::npos);
    EXPECT_EQ(Db({"show", "3", "--format", "xml"}).status, cli::WrongUsage);

    ASSERT_EQ(Db({"levels", "set", "DJ-2", "JinglePad", "1"}).status, cli::Success);
    const Outcome allowed = Db({"check-login", "Nachtuil", "--at", "2026-12-12 20:00", "--format", "json"}, "uil\n");
    EXPECT_EQ(allowed.status, cli::Success);
    // An allowed check lists every right by name with its value.
    EXPECT_EQ(
        allowed.out,
        "{\"toegestaan\":true,\"reden\":\"allowed\",\"melding\":\"Toegang toegestaan\",\"id\":3,\"level\":\"DJ-2\","
        "\"rechten\":{\"Live\":0,\"Semi\":0,\"Alternative\":0,\"Interrupt\":0,\"JinglePad\":1,\"ManualLoad\":0,"
        "\"Shutdown\":0,\"AudioFrag\":0,\"Edit\":0,\"pasw\":0}}\n");
    const Outcome refused = Db({"check-login", "Nachtuil", "--at", "2026-12-12 21:00", "--format", "json"}, "uul\n");
    EXPECT_EQ(refused.status, cli::Failed);
    // A refused check gives only the flag, the reason and the message: no id, level or rights.
    EXPECT_EQ(refused.out, "{\"toegestaan\":false,\"reden\":\"wrong-password\",\"melding\":\"Verkeerd paswoord\"}\n");

    // who as JSON is an array with one object per line, and an empty array when nobody may log in.
    EXPECT_EQ(Db({"who", "--at", "2026-12-12 20:00", "--format", "json"}).out,
              "[\n{\"id\":3,\"radionaam\":\"Nachtuil\",\"level\":\"DJ-2\"}\n]\n");
    EXPECT_EQ(Db({"who", "--at", "2026-12-12 19:00", "--format", "json"}).out, "[]\n");
}

TEST_P(CliTest, InitMakesAPrivateDatabaseAndWarnsOfAWorldReadableRightsFile)
{
    const std::string folder = program.file("nieuw");
    // The folder is readable by everyone, and the rights file already in it is world-readable too.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    WriteFile(folder + "/userlevels.sec", "oud");
    ::chmod((folder + "/userlevels.sec").c_str(), 0644);
    const Outcome outcome = Cli({"init", folder});
    ASSERT_EQ(outcome.status, cli::Success) << outcome.err;
    struct stat info
    {
    };
    ASSERT_EQ(::stat((folder + "/users.mdb").c_str(), &info), 0);
    // The new users.mdb is readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // init warns about the world-readable rights file and says nothing of users.mdb, which it made
    // private.
    EXPECT_NE(outcome.err.find("\"" + folder + "/userlevels.sec\" is leesbaar voor iedereen"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("users.mdb"), std::string::npos) << outcome.err;
}

// Another writer holds the database while it changes Anna, and commits while the tool waits to write: the tool
// read her before that commit, so its save is refused with the facts, exit status 1, and Anna keeps the other
// writer's change and gets none of the tool's.
TEST_P(CliTest, AWriteInTheRaceWithAnotherWriterIsRefusedWithTheFacts)
{
    const struct
    {
        std::vector<std::string> command;
        std::string input;
    } cases[] = {
        {{"set", "3", "gsm=0499"}, ""},
        {{"hours", "3", "ma", "8-10", "on"}, ""},
        {{"passwd", "3"}, "nieuw\n"},
        {{"delete", "3", "--yes"}, ""},
    };
    for (const auto& race : cases) {
        // Anna is reset before each race, since the last one left her as Anneke and BOSS.
        Exec("UPDATE Users SET voornaam = 'Anna', level = 'DJ-2' WHERE id = 3");
        const Outcome outcome = WhileAnotherWriterCommits(
            "UPDATE Users SET voornaam = 'Anneke', level = 'BOSS' WHERE id = 3", race.command, race.input);
        // Each refusal lists the differing fields as read by the tool and as stored by the other
        // writer.
        EXPECT_EQ(outcome.status, cli::Failed) << race.command[0] << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("voornaam: \"Anna\" / \"Anneke\""), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("level: \"DJ-2\" / \"BOSS\""), std::string::npos) << outcome.err;
        const UserForm anna = Stored(3);
        // Anna keeps the other writer's change and none of the tool's: gsm "-", password "uil",
        // Monday's hour 8 closed, and she was not deleted.
        EXPECT_EQ(anna.voornaam, "Anneke") << race.command[0];
        EXPECT_EQ(anna.gsm, "-") << race.command[0];
        EXPECT_EQ(anna.paswoord, "uil") << race.command[0];
        EXPECT_EQ(anna.hours[8], false) << race.command[0];
    }
}

// Another writer gives a user the name that the tool is about to give, and commits while the tool waits to
// write: the tool checked the name before that commit, so only its check inside the write sees the other user.
// It refuses, exit status 1, and the table holds the name once.
TEST_P(CliTest, ANameTakenByAnotherWriterDuringTheJobIsRefused)
{
    const struct
    {
        std::vector<std::string> command;
        std::string input;
    } cases[] = {
        {{"add", "voornaam=Nora", "achternaam=Nieuw", "level=DJ-1"}, "x\n"},
        {{"set", "3", "radionaam=NORA NIEUW"}, ""},
    };
    for (const auto& race : cases) {
        // Each case starts without a Nora Nieuw, since the other writer's insert from the last
        // case stays.
        Exec("DELETE FROM Users WHERE radionaam = 'Nora Nieuw'");
        const Outcome outcome = WhileAnotherWriterCommits(
            "INSERT INTO Users (voornaam, achternaam, radionaam, level) VALUES ('Nora', 'N', 'Nora Nieuw', 'DJ-2')",
            race.command, race.input);
        EXPECT_EQ(outcome.status, cli::Failed) << race.command[0] << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("heeft al de radionaam"), std::string::npos) << outcome.err;
        const auto reader = db::Open(db::Locate(DatabaseFile()), db::OpenOptions {});
        // lower() on this ASCII name works alike on each engine, so the count covers every
        // spelling of the name.
        const auto named = reader->Prepare("SELECT count(*) FROM Users WHERE lower(radionaam) = 'nora nieuw'");
        ASSERT_TRUE(named->Step());
        EXPECT_EQ(named->Int64(0), 1) << race.command[0];
    }
}

// A job on one user finds it by its id or by its radio name as the table's case-blind index does: ASCII letters
// without regard to case, every other character as it is (no pattern characters, no quotes with a meaning), and
// the radio name of no other user.
TEST_P(CliTest, OneUserIsFoundByItsIdOrItsExactRadioNameWithoutRegardToCase)
{
    // User 40's name holds "%", "_", an apostrophe and quotes; 41 is the same with x in their
    // places; 42 and 43 differ only in case.
    Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level) VALUES "
         "(40, 'Procent', 'Streep', '50% Jan_''s \"Show\"', '"
         + SysteemEncryptie().Versleutel("p")
         + "', 'DJ-1'), "
           "(41, 'Andere', 'Tekens', '50x Janx''s \"Show\"', '"
         + SysteemEncryptie().Versleutel("a")
         + "', 'DJ-1'), "
           "(42, 'Zelfde', 'Naam', 'Zelfde Naam', '"
         + SysteemEncryptie().Versleutel("z")
         + "', 'DJ-1'), "
           "(43, 'Zelfde', 'Naam', 'ZELFDE NAAM', '"
         + SysteemEncryptie().Versleutel("z") + "', 'DJ-1')");
    struct Case
    {
        std::string given;
        int status;
        std::string found; // in the output, or in the error when refused
    };
    // A name differing in ASCII case is found; a part of a name, swapped pattern characters or "%"
    // alone find nobody. An exact spelling of 42 or 43 wins, a case-only match of both is refused,
    // a number is taken as an id, and numbers past the 64-bit range are only looked up as names.
    const std::vector<Case> shown = {
        {"50% jan_'S \"show\"", cli::Success, "Id:              40\n"},
        {"50x JANx's \"Show\"", cli::Success, "Id:              41\n"},
        {"50% Jan_'s", cli::Failed, "geen gebruiker met id of radionaam \"50% Jan_'s\""},
        {"50_ Jan%'s \"Show\"", cli::Failed, "geen gebruiker met id of radionaam"},
        {"%", cli::Failed, "geen gebruiker met id of radionaam \"%\""},
        {"ZELFDE NAAM", cli::Success, "Id:              43\n"},
        {"Zelfde Naam", cli::Success, "Id:              42\n"},
        {"zelfde naam", cli::Failed, "(ids 42, 43)"},
        {"43", cli::Success, "Radionaam:       ZELFDE NAAM\n"},
        {"9223372036854775807", cli::Failed, "geen gebruiker met id of radionaam \"9223372036854775807\""},
        {"99999999999999999999", cli::Failed, "geen gebruiker met id of radionaam \"99999999999999999999\""},
    };
    for (const auto& c : shown) {
        const Outcome outcome = Db({"show", c.given});
        EXPECT_EQ(outcome.status, c.status) << c.given << "\n" << outcome.err;
        EXPECT_NE((c.status == cli::Success ? outcome.out : outcome.err).find(c.found), std::string::npos)
            << c.given << "\n"
            << outcome.out << outcome.err;
    }

    // Each refusal names the user who holds the name, never the user being changed; an id past the
    // 64-bit range is a usage error for passwd. The fixture has no user 12.
    const std::vector<std::tuple<std::vector<std::string>, std::string, int, std::string>> changes = {
        {{"set", "41", "radionaam=50% JAN_'s \"show\""}, "", cli::Failed, "Gebruiker 40 heeft al de radionaam"},
        {{"set", "3", "radionaam=zelfde naam"}, "", cli::Failed, "Gebruiker 42 heeft al de radionaam"},
        {{"set", "42", "radionaam=zelfde NAAM"}, "", cli::Failed, "Gebruiker 43 heeft al de radionaam"},
        {{"add", "voornaam=a", "achternaam=b", "level=DJ-1", "radionaam=NACHTUIL"},
         "x\n",
         cli::Failed,
         "Gebruiker 3 heeft al de radionaam \"NACHTUIL\""},
        {{"set", "9223372036854775807", "gsm=1"}, "", cli::Failed, "geen gebruiker met id 9223372036854775807"},
        {{"hours", "0", "ma", "8-9", "on"}, "", cli::Failed, "geen gebruiker met id 0"},
        {{"passwd", "99999999999999999999"}, "x\n", cli::WrongUsage, "id (een getal)"},
        {{"delete", "12", "--yes"}, "", cli::Failed, "geen gebruiker met id 12"},
        // Its own name in another case, and a name with pattern characters that no other user has.
        {{"set", "3", "radionaam=NachtUIL"}, "", cli::Success, "Gebruiker 3 (NachtUIL) is bijgewerkt."},
        {{"set", "41", "radionaam=50_ Jan%"}, "", cli::Success, "Gebruiker 41 (50_ Jan%) is bijgewerkt."},
    };
    for (const auto& [arguments, input, status, found] : changes) {
        // The three names before the job, which a refused job must leave as they were.
        const auto before = Stored(3).radionaam + Stored(41).radionaam + Stored(42).radionaam;
        const Outcome outcome = Db(arguments, input);
        EXPECT_EQ(outcome.status, status) << arguments[0] << " " << arguments[1] << "\n" << outcome.err;
        EXPECT_NE((status == cli::Success ? outcome.out : outcome.err).find(found), std::string::npos)
            << arguments[0] << " " << arguments[1] << "\n"
            << outcome.out << outcome.err;
        if (status != cli::Success) {
            EXPECT_EQ(Stored(3).radionaam + Stored(41).radionaam + Stored(42).radionaam, before);
        }
    }
    EXPECT_EQ(Stored(3).radionaam, "NachtUIL");
    EXPECT_EQ(Stored(41).radionaam, "50_ Jan%");
    // The refused add added no user: id 9 was never given.
    EXPECT_TRUE(Stored(9).radionaam.empty()) << "nothing was added";
}

// Another writer deletes the user between the tool's read and its save: the save is refused, and the user stays
// gone, without a row of the tool's.
TEST_P(CliTest, AUserDeletedBetweenTheReadAndTheSaveIsNotWrittenBack)
{
    const struct
    {
        std::vector<std::string> command;
        std::string input;
    } cases[] = {
        {{"set", "3", "gsm=0499"}, ""},
        {{"hours", "3", "ma", "8-10", "on"}, ""},
        {{"passwd", "3"}, "nieuw\n"},
    };
    for (const auto& race : cases) {
        // Anna is made anew as row 3 each time, since the last race deleted her.
        Exec("DELETE FROM Users WHERE id = 3");
        Exec("INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level) VALUES (3, 'Anna', 'Smet', "
             "'Nachtuil', '"
             + SysteemEncryptie().Versleutel("uil") + "', 'DJ-2')");
        const Outcome outcome = WhileAnotherWriterCommits("DELETE FROM Users WHERE id = 3", race.command, race.input);
        EXPECT_EQ(outcome.status, cli::Failed) << race.command[0] << ": " << outcome.err;
        // The save is refused because the user no longer exists, and the tool writes no row of its
        // own in her place.
        EXPECT_NE(outcome.err.find("bestaat niet meer"), std::string::npos) << race.command[0] << ": " << outcome.err;
        EXPECT_TRUE(Stored(3).radionaam.empty()) << race.command[0];
        EXPECT_EQ(Db({"show", "Nachtuil"}).status, cli::Failed) << race.command[0];
    }
}

// The tool's changes appear in its log, newest first, filtered by user and day, in each format; a password only as
// changed.
TEST_P(CliTest, TheLogShowsWhoChangedWhat)
{
    ASSERT_EQ(Db({"set", "3", "gsm=0499"}).status, cli::Success);
    ASSERT_EQ(Db({"passwd", "8"}, "geheimer\n").status, cli::Success);
    ASSERT_EQ(Db({"levels", "set", "DJ-1", "JinglePad", "1"}).status, cli::Success);

    const Outcome json = Db({"log", "--format", "json"});
    ASSERT_EQ(json.status, cli::Success) << json.err;
    // In the JSON log, newest first, the levels change comes before the password change and that
    // before the gsm change.
    const auto levels = json.out.find("\"niveau\":\"DJ-1\",\"actie\":\"gewijzigd\",\"kolommen\":[{\"kolom\":"
                                      "\"JinglePad\",\"oud\":\"0\",\"nieuw\":\"1\"}]");
    // A password change shows "paswoord gewijzigd" as its new value and null as its old one; the
    // new password itself never appears.
    const auto password = json.out.find("\"gebruiker_id\":8,\"radionaam\":\"Bert Aerts\",\"niveau\":null,"
                                        "\"actie\":\"gewijzigd\",\"kolommen\":[{\"kolom\":\"paswoord\",\"oud\":"
                                        "null,\"nieuw\":\"paswoord gewijzigd\"}");
    const auto gsm = json.out.find("{\"kolom\":\"gsm\",\"oud\":\"-\",\"nieuw\":\"0499\"}");
    ASSERT_NE(levels, std::string::npos) << json.out;
    ASSERT_NE(password, std::string::npos) << json.out;
    ASSERT_NE(gsm, std::string::npos) << json.out;
    EXPECT_LT(levels, password);
    EXPECT_LT(password, gsm);
    EXPECT_NE(json.out.find("\"programma\":\"gebruikersbeheer-cli\""), std::string::npos);
    EXPECT_EQ(json.out.find("geheimer"), std::string::npos);

    const Outcome byName = Db({"log", "--user", "nachtuil", "--format", "csv"});
    ASSERT_EQ(byName.status, cli::Success);
    // The header and Anna's one change make two lines; inside the CSV field the change text's
    // quotes are doubled.
    EXPECT_EQ(std::count(byName.out.begin(), byName.out.end(), '\n'), 2) << byName.out;
    EXPECT_NE(byName.out.find("gsm: \"\"-\"\" -> \"\"0499\"\""), std::string::npos) << byName.out;
    const Outcome byId = Db({"log", "--user", "8"});
    EXPECT_NE(byId.out.find("paswoord gewijzigd"), std::string::npos) << byId.out;
    EXPECT_EQ(byId.out.find("0499"), std::string::npos) << byId.out;
    // A day in the future leaves only the header: its line break is the output's last character.
    EXPECT_EQ(Db({"log", "--since", "2999-01-01", "--format", "csv"}).out.find('\n'),
              Db({"log", "--since", "2999-01-01", "--format", "csv"}).out.size() - 1);
    // "gisteren" is no date, and xml no format: both are usage errors.
    EXPECT_EQ(Db({"log", "--since", "gisteren"}).status, cli::WrongUsage);
    EXPECT_EQ(Db({"log", "--format", "xml"}).status, cli::WrongUsage);
}

} // namespace
} // namespace gb
