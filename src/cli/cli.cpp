/*
 * Runs one command of the command-line tool: Run parses the words into Arguments, looks the first
 * word up in the table of Commands, lets Allow check its options and word count, and calls its
 * function with a Session. The Session finds the database folder (from --database or users.ini),
 * opens record sources on it, asks questions and reads new passwords on the Console. Commands
 * refuse with Refusal, which Run turns into status 1, while UsageError gives status 2 with the
 * command's usage. Once a command has written anything it sets the Session's changed flag, so that
 * Run can tell output lost after a change from a failed run.
 */
#include "cli.h"

#include "arguments.h"
#include "check.h"
#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/ini_component.h"
#include "components/path_rule.h"
#include "editor/schedule.h"
#include "editor/user_form.h"
#include "json.h"
#include "levels/rights.h"
#include "log_command.h"
#include "login/gebruikersbeheer_login.hpp"
#include "output.h"
#include "report/report_definition.h"
#include "report_program.h"
#include "settings/settings.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "users/change_log.h"
#include "users/database_error.h"
#include "users/migrate.h"
#include "users/record_source.h"
#include "users/row_check.h"
#include "users/schema.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <sodium.h>

namespace gb::cli {
namespace {

namespace login = ::gebruikersbeheer::login;

// The name used in every message and usage line and in the author that changes are logged under.
constexpr const char* Program = "gebruikersbeheer-cli";

// A job the tool refuses or that fails: a Dutch sentence for standard error.
class Refusal : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string Lower(std::string_view text)
{
    // std::tolower gets each byte as unsigned char, since a negative char value is outside the
    // range it accepts.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The comparison of the radio name column (COLLATE NOCASE): ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b)
{
    // Comparing sizes first avoids building two lowered copies for names that cannot match.
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// What one run needs besides its arguments: the console and the database folder.
class Session
{
public:
    // Only references are kept, so the console and the arguments must outlive the session, as they
    // do in Run.
    Session(Console& console, const Arguments& arguments)
        : console(console)
        , m_arguments(arguments)
    { }

    Console& console;
    // Set once the job has changed something: a failure to report it after that is no failure of the job.
    bool changed = false;

    // The folder of --database, else the folder in users.ini beside the program, as the program reads it.
    std::string DatabaseFolder() const
    {
        std::string folder;
        // --database takes precedence over users.ini; its value goes to DatabaseFolderProblem as
        // given, an empty one included.
        if (const auto given = m_arguments.Option("--database")) {
            folder = *given;
        } else {
            IniComponent iniCon;
            // Settings are read into a copy of the console's AppState, so reading them leaves
            // console.files unchanged.
            AppState state = console.files;
            LeesInstellingen(iniCon, state);
            folder = state.DatabasePath;
            // No folder in users.ini is refused with the name of the ini file and a hint for
            // --database.
            if (folder.empty()) {
                throw Refusal("Er is geen databasemap ingesteld in " + iniCon.IniFile()
                              + ". Geef de map met --database MAP.");
            }
        }
        if (const auto problem = DatabaseFolderProblem(folder)) {
            throw Refusal(*problem);
        }
        return folder;
    }

    // Goes through DatabaseFolder on every call, so without --database each call reads users.ini
    // and checks the folder again.
    std::string DatabaseFile() const { return UsersDatabaseFile(DatabaseFolder()); }

    // Opens the users of the database on `statement`; a missing or foreign file fails here, before anything
    // is asked or written.
    void Open(RecordSource& users, const char* statement) const
    {
        // Place sets file and statement only; Refresh then runs the statement, so an unusable
        // database fails before any question or write.
        Place(users, statement);
        users.Refresh();
    }

    // Opens the database for a job on one user, reading no user yet (RecordSource::RefreshId); a missing or
    // foreign file fails here, as in Open.
    void OpenForOne(RecordSource& users) const
    {
        // sql::ById is set as the statement so that the RefreshId calls that follow read one user
        // by its primary key.
        Place(users, sql::ById);
        users.RefreshId(std::nullopt);
    }

    // A yes/no question on standard error, answered on standard input; only "j" or "ja" (or "y", "yes") is yes.
    bool Confirm(const std::string& question) const
    {
        console.err << question << " (j/n) " << std::flush;
        std::string answer;
        // End of input counts as no; the newline keeps the next message on a line of its own after
        // the unanswered prompt.
        if (!std::getline(console.in, answer)) {
            console.err << "\n";
            return false;
        }
        // The answer is trimmed and lowered first, so " JA " counts as yes and anything else,
        // empty included, as no.
        const std::string word = Lower(Trimmed(answer));
        return word == "j" || word == "ja" || word == "y" || word == "yes";
    }

    // A new password from standard input; at a terminal it is asked twice.
    std::string NewPassword() const
    {
        std::string password = console.readSecret("Nieuw paswoord: ");
        // Only at a terminal is the password asked twice; from a pipe it is read once.
        if (console.interactive) {
            std::string again = console.readSecret("Nog eens: ");
            const bool same = again == password;
            // The second copy is wiped as soon as the comparison is done; sodium_memzero is a wipe
            // the compiler does not drop as a dead store.
            sodium_memzero(again.data(), again.size());
            if (!same) {
                sodium_memzero(password.data(), password.size());
                // The first password is wiped as well before throwing, since the throw leaves its
                // only owner behind.
                throw Refusal("De twee paswoorden verschillen; er is niets gewijzigd.");
            }
        }
        return password;
    }

private:
    void Place(RecordSource& users, const char* statement) const
    {
        const std::string file = DatabaseFile();
        // Checked here so that a missing file gets a Refusal with the init hint.
        if (!UsersDatabaseThere(file)) {
            throw Refusal("De gebruikersdatabase " + file + " bestaat niet. Maak ze met: " + Program + " init MAP");
        }
        users.DatabaseName(file);
        users.Statement(statement);
    }

    const Arguments& m_arguments;
};

// Opens `users` on the user with id `idText` alone, read by the primary key.
void FindUser(const Session& session, RecordSource& users, const std::string& idText)
{
    // The id is parsed first but refused only after opening, so a missing database is reported
    // before a wrong id.
    const auto id = WholeNumber(idText);
    session.OpenForOne(users);
    if (!id) {
        throw UsageError("Een gebruiker wordt aangeduid met zijn id (een getal), niet met " + Quoted(idText) + ".");
    }
    // RecordCount is the number of rows RefreshId read; zero means there is no user with this id.
    users.RefreshId(*id);
    if (users.RecordCount() == 0) {
        throw Refusal("Er is geen gebruiker met id " + std::to_string(*id) + ".");
    }
}

// Opens `users` on the user with this id, or else with this radio name (by the radio name's index). Of radio
// names that differ only in case, the one spelled exactly as given is taken.
void FindUserByIdOrName(const Session& session, RecordSource& users, const std::string& given)
{
    session.OpenForOne(users);
    // A word of digits is tried as an id first; if no user has that id, the same word is tried as
    // a radio name, so a user named "42" is found when there is no id 42.
    if (const auto id = WholeNumber(given)) {
        users.RefreshId(*id);
        if (users.RecordCount() > 0) {
            return;
        }
    }
    // The name is trimmed, and every row RefreshRadionaam returns for it is a candidate.
    const std::string name = Trimmed(given);
    users.RefreshRadionaam(name);
    const auto matches = static_cast<std::size_t>(users.RecordCount());
    if (matches == 0) {
        throw Refusal("Er is geen gebruiker met id of radionaam " + Quoted(name) + ".");
    }
    const std::size_t column = *users.ColumnIndex("radionaam");
    std::optional<std::size_t> exact;
    std::string ids;
    for (std::size_t row = 0; row < matches; ++row) {
        // A row counts as exact only when its cell equals the trimmed name byte for byte: of "Jan"
        // and "JAN", given "JAN", the row with "JAN" is taken.
        if (users.Cell(row, column).value_or("") == name) {
            exact = row;
        }
        // All matching ids are gathered so that the refusal can list them for the user to pick
        // from.
        ids += (ids.empty() ? "" : ", ") + std::to_string(users.IdAt(row));
    }
    if (matches > 1 && !exact) {
        throw Refusal("Meer dan een gebruiker heet " + Quoted(name) + " (ids " + ids + "); kies er een met zijn id.");
    }
    // A single match is taken whatever its case; of several, only the exact spelling, and with no
    // exact one the refusal above has already been thrown.
    users.AbsolutePosition(matches == 1 ? 0 : *exact);
}

// --- The values of a user ---

constexpr std::array<const char*, 5> KnownLevels = {"NONE", "DJ-1", "DJ-2", "DJ-3", "BOSS"};

// The column names of UserTextFields in their order, joined with ", ", for the message on an
// unknown field.
std::string FieldNames()
{
    std::string names;
    for (const auto& field : UserTextFields) {
        names += (names.empty() ? "" : ", ") + std::string(field.column);
    }
    return names;
}

// FIELD=VALUE words, each field at most once.
std::map<std::string, std::string> Assignments(const std::vector<std::string>& words, std::size_t first)
{
    // Only words from `first` on are read, so the command name (and for set the id) never reaches
    // the field check.
    std::map<std::string, std::string> values;
    for (std::size_t i = first; i < words.size(); ++i) {
        const auto equals = words[i].find('=');
        if (equals == std::string::npos) {
            throw UsageError("Verwacht VELD=WAARDE, niet " + Quoted(words[i]) + ".");
        }
        // Only the name is lowered; the value is everything after the first "=", so
        // "opmerking=a=b" sets "a=b".
        const std::string field = Lower(words[i].substr(0, equals));
        // A password is refused as an argument; NewPassword reads it from standard input instead.
        if (field == "paswoord") {
            throw UsageError("Een paswoord wordt nooit als argument gegeven: het wordt gevraagd (zie passwd).");
        }
        const bool known = std::any_of(UserTextFields.begin(), UserTextFields.end(),
                                       [&](const UserTextField& info) { return field == info.column; });
        if (!known) {
            throw UsageError("Onbekend veld " + Quoted(field) + ". De velden zijn: " + FieldNames() + ".");
        }
        // emplace fails for a field already present, and since names are lowered, "Voornaam=a
        // voornaam=b" is refused as a repeat.
        if (!values.emplace(field, words[i].substr(equals + 1)).second) {
            throw UsageError("Het veld " + field + " staat er meer dan eens.");
        }
    }
    return values;
}

// Each given column is written to its UserForm member through the member pointer in
// UserTextFields; fields not given keep their current value.
void Apply(const std::map<std::string, std::string>& values, UserForm& form)
{
    for (const auto& field : UserTextFields) {
        if (const auto value = values.find(field.column); value != values.end()) {
            form.*field.member = value->second;
        }
    }
}

// The checks of the editor's save.
void CheckForm(const UserForm& form)
{
    // The first missing field is refused before any write, with the editor's message.
    if (const auto missing = FirstMissing(form)) {
        throw Refusal(std::string(missing->message) + "; er is niets gewijzigd.");
    }
    if (const auto unexportable = FirstUnexportable(form)) {
        throw Refusal(unexportable->message + " Er is niets gewijzigd.");
    }
}

// A radio name that no other user has (one query on the radio name's index): the studio software could not tell
// two such users apart at login.
void CheckName(const RecordSource& users, const UserForm& form, std::int64_t id)
{
    // `id` is the user's own id, so its own row does not count as another user with the name; add
    // passes 0 because the new user has no id yet.
    if (const auto other = users.OtherIdWithRadionaam(Trimmed(form.radionaam), id)) {
        throw Refusal("Gebruiker " + std::to_string(*other) + " heeft al de radionaam "
                      + Quoted(Trimmed(form.radionaam)) + "; er is niets gewijzigd.");
    }
}

void CheckUser(const RecordSource& users, const UserForm& form, std::int64_t id)
{
    // The form is checked before the name query, so an incomplete form is refused without reading
    // the database.
    CheckForm(form);
    CheckName(users, form, id);
}

void WarnUnknownLevel(const Session& session, const UserForm& form)
{
    const std::string level = Trimmed(form.level);
    // The level is compared exactly, so "dj-1" also gets the warning; the warning only goes to
    // standard error and the command still goes on.
    if (std::none_of(KnownLevels.begin(), KnownLevels.end(), [&](const char* known) { return level == known; })) {
        session.console.err << "Let op: het toegangsniveau " << Quoted(level)
                            << " is geen van NONE, DJ-1, DJ-2, DJ-3, BOSS; zo'n gebruiker kan niet inloggen.\n";
    }
}

// The user on the current row as the editor would show it, with the password unscrambled: every save writes
// all values, the password scrambled anew.
UserForm LoadUser(const RecordSource& users, const Encryptie& scrambler, bool needPassword)
{
    // ReadUser fills the form from the current row; the password is handled apart because it is
    // stored scrambled.
    UserForm form = ReadUser(users);
    const FieldValue stored = users.Fields("paswoord");
    try {
        // A null password goes through the same catch as one that fails to unscramble.
        if (!stored) {
            throw ScrambleError("geen paswoord");
        }
        form.paswoord = scrambler.Ontsleutel(*stored);
    } catch (const ScrambleError&) {
        // Set and hours pass true because Store writes the form's password back scrambled anew;
        // passwd passes false because it replaces the password.
        if (needPassword) {
            throw Refusal("Het opgeslagen paswoord van gebruiker " + users.Fields("id").value_or("?")
                          + " kan niet ontsleuteld worden; geef eerst een nieuw paswoord met: " + Program + " passwd "
                          + users.Fields("id").value_or("ID"));
        }
    }
    return form;
}

// Stores the user; an existing one only while its stored row is still as this run read it.
void Store(RecordSource& users, const UserForm& form, const Encryptie& scrambler, bool adding)
{
    // Logging is set up before the row is added or edited, with this program as author and the
    // scrambler passed along.
    users.LogChanges(CurrentAuthor(Program), &scrambler);
    if (adding) {
        users.AddNew();
    } else {
        // The row is taken as read before Edit and given to Expect, so Update throws WriteConflict
        // if another writer changed the row in between.
        const ReadRow asRead = users.CurrentRow();
        users.Edit();
        users.Expect(asRead);
    }
    WriteUser(form, users, scrambler);
    // The name was checked before; another writer may have taken it since.
    users.RequireFreeRadionaam();
    // Both failures become a Refusal, so Run exits with status 1 and the message says nothing was
    // changed.
    try {
        users.Update();
    } catch (const WriteConflict& conflict) {
        throw Refusal(std::string(conflict.what()) + "\nEr is niets gewijzigd.");
    } catch (const NameTaken& taken) {
        throw Refusal("Gebruiker " + std::to_string(taken.id()) + " heeft al de radionaam " + Quoted(taken.radionaam())
                      + "; er is niets gewijzigd.");
    }
}

// --- The days ---

constexpr std::array<const char*, Days> DayNames
    = {"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag", "zondag"};

// The days a word names: "ma" or "maandag" and so on, or "alle".
std::vector<int> DaysNamed(const std::string& word)
{
    // Matching is without regard to case; day 0 is Monday, so "ma" and "Maandag" give {0} and
    // "alle" gives all seven.
    const std::string lower = Lower(word);
    if (lower == "alle") {
        return {0, 1, 2, 3, 4, 5, 6};
    }
    for (int day = 0; day < Days; ++day) {
        // Each day matches either its DayFieldsSave entry or its full Dutch name.
        if (lower == DayFieldsSave[day] || lower == DayNames[day]) {
            return {day};
        }
    }
    throw UsageError("Onbekende dag " + Quoted(word)
                     + ": gebruik ma, di, wo, do, vr, za, zo (of de volledige naam) of "
                       "alle.");
}

std::string Week(const HourGrid& grid)
{
    const DayStrings days = UurNaarString(grid);
    std::string week;
    for (int day = 0; day < Days; ++day) {
        std::string name = DayNames[day];
        // Padding every name to 11 columns, two more than "donderdag", makes the hours of all days
        // start in the same column.
        name.resize(11, ' ');
        week += "  " + name + DayHours(days[day]) + "\n";
    }
    return week;
}

// --- The commands ---

int Init(const Arguments& arguments, Session& session)
{
    const std::string folder = arguments.Words()[1];
    // With --server the database is made on the server and the message names the file in the
    // folder that points programs to it; the permission warnings below are given for the local
    // database only.
    if (const auto server = arguments.Option("--server")) {
        CreateServerDatabase(folder, *server);
        session.changed = true;
        session.console.out << "Nieuwe, lege gebruikersdatabase gemaakt op de server (" << *server << "); "
                            << FileIn(folder, db::ServerFileName) << " wijst elk programma dat de map opent ernaar.\n";
        return Success;
    }
    std::string file;
    try {
        file = InitUsersDatabase(folder);
    } catch (const DatabaseError& error) {
        throw Refusal(error.what());
    }
    // changed is set as soon as the database exists, so output lost after this point gives
    // OutputLost.
    session.changed = true;
    session.console.out << "Nieuwe, lege gebruikersdatabase gemaakt: " << file << "\n";
    // The new database and the scrambled rights file are each checked, and every one that others
    // can read gets a warning on standard error.
    for (const std::string& secret : {file, ScrambledRightsFile(folder)}) {
        if (const auto warning = WorldReadableWarning(secret)) {
            session.console.err << *warning << "\n";
        }
    }
    return Success;
}

int Migrate(const Arguments& arguments, Session& session)
{
    // Both folders are turned into their database files, and each must exist already: migrate
    // creates neither.
    const std::string from = UsersDatabaseFile(arguments.Words()[1]);
    const std::string to = UsersDatabaseFile(arguments.Words()[2]);
    for (const std::string& file : {from, to}) {
        if (!UsersDatabaseThere(file)) {
            throw Refusal("De gebruikersdatabase " + file + " bestaat niet. Maak ze met: " + Program + " init MAP");
        }
    }
    // The digest holds counts and checksums that are the same for both databases, so the message
    // prints them once for both.
    const MigrationDigest digest = MigrateUsers(from, to, arguments.Flag("--replace-all"));
    session.console.out << digest.users.count << " gebruikers overgezet van " << arguments.Words()[1] << " naar "
                        << arguments.Words()[2] << ", met hun id, en " << digest.log.changes
                        << " wijzigingen van het logboek, met hun nummer.\nControle: beide databases hebben "
                        << digest.users.count << " gebruikers met controlegetal " << digest.users.checksum
                        << ".\nControle: beide logboeken hebben " << digest.log.changes << " wijzigingen met "
                        << digest.log.columns << " kolommen en controlegetal " << digest.log.checksum << ".\n";
    return Success;
}

struct ListColumn
{
    const char* column;
    const char* header; // in the table; empty for a column the table leaves out
};

// All 22 columns, in this order, go into csv and json; the table shows the six with a header, and
// no password column is listed.
constexpr std::array<ListColumn, 22> ListColumns = {{
    {"id", "Id"},
    {"radionaam", "Radionaam"},
    {"voornaam", "Voornaam"},
    {"achternaam", "Achternaam"},
    {"adres", ""},
    {"postcode", ""},
    {"gemeente", ""},
    {"tel", ""},
    {"gsm", ""},
    {"email", ""},
    {"funktie", "Functie"},
    {"opmerking", ""},
    {"level", "Niveau"},
    {"ma", ""},
    {"di", ""},
    {"wo", ""},
    {"do", ""},
    {"vr", ""},
    {"za", ""},
    {"zo", ""},
    {"aantal_logins", ""},
    {"laatste_login", ""},
}};

// Two passes: the first finds for each shown column the widest display width among its header and
// cells, the second writes the padded lines.
void ListTable(RecordSource& users, const std::vector<std::size_t>& columns, std::ostream& out)
{
    std::vector<std::size_t> shown;
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // i indexes ListColumns and `columns` alike, since ListColumnIndexes built `columns` in
        // ListColumns order.
        if (*ListColumns[i].header) {
            shown.push_back(i);
            widths.push_back(DisplayWidth(ListColumns[i].header));
        }
    }
    const auto rows = static_cast<std::size_t>(users.RecordCount());
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t k = 0; k < shown.size(); ++k) {
            // Vanished rows are measured too, so they can widen a column although they are not
            // printed.
            widths[k] = std::max(widths[k], DisplayWidth(users.Cell(row, columns[shown[k]]).value_or("")));
        }
    }
    auto line = [&](auto cell) {
        std::string text;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::string value = cell(k);
            text += value;
            // Two spaces separate columns and the last one gets no padding: with widths {2, 9},
            // the values "7" and "Jan" give "7", three spaces, then "Jan".
            if (k + 1 < shown.size()) {
                text += std::string(widths[k] - DisplayWidth(value) + 2, ' ');
            }
        }
        out << text << "\n";
    };
    line([&](std::size_t k) { return std::string(ListColumns[shown[k]].header); });
    for (std::size_t row = 0; row < rows; ++row) {
        if (!users.Vanished(row)) {
            line([&](std::size_t k) {
                std::string value(users.Cell(row, columns[shown[k]]).value_or(""));
                // Line breaks in a cell become spaces, so each user stays on one line of the
                // table.
                std::replace_if(
                    value.begin(), value.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
                return value;
            });
        }
    }
}

// The columns of ListColumns in the record source of `users`.
std::vector<std::size_t> ListColumnIndexes(const RecordSource& users)
{
    std::vector<std::size_t> columns;
    for (const auto& column : ListColumns) {
        // A missing column stops the command before any output, so no partial table or file is
        // written.
        const auto index = users.ColumnIndex(column.column);
        if (!index) {
            throw Refusal("De gebruikersdatabase heeft geen kolom " + std::string(column.column) + ".");
        }
        columns.push_back(*index);
    }
    return columns;
}

// One user as a JSON object: the columns of ListColumns by their names, id and aantal_logins as numbers, a
// missing value as null.
JsonObject UserJson(const RecordSource& users, std::size_t row, const std::vector<std::size_t>& columns)
{
    JsonObject user;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto value = users.Cell(row, columns[i]);
        const std::string_view name = ListColumns[i].column;
        // id and aantal_logins become JSON numbers only when their text is a whole number; an
        // empty or other text stays a string.
        const bool number = name == "id" || name == "aantal_logins";
        const auto whole = value && number ? WholeNumber(std::string(*value)) : std::nullopt;
        if (whole) {
            user.Number(name, *whole);
        } else {
            user.TextOrNull(name, value ? std::optional<std::string_view>(*value) : std::nullopt);
        }
    }
    return user;
}

// The --format of a command that writes text or JSON.
bool JsonFormat(const Arguments& arguments)
{
    // JsonFormat's formats are text and json, with text as default; list checks its own --format
    // because it also takes table and csv.
    const std::string format = arguments.Option("--format").value_or("text");
    if (format != "text" && format != "json") {
        throw UsageError("Onbekend formaat " + Quoted(format) + ": gebruik text of json.");
    }
    return format == "json";
}

int List(const Arguments& arguments, Session& session)
{
    // Each --sort name maps to the statement the record source is opened on, so the order comes
    // from the query.
    static const std::map<std::string, const char*> sorts = {
        {"radionaam", sql::ByRadionaam}, {"voornaam", sql::ByVoornaam}, {"achternaam", sql::ByAchternaam},
        {"funktie", sql::ByFunktie},     {"level", sql::ByLevel},       {"id", sql::ById},
    };
    const std::string sort = arguments.Option("--sort").value_or("radionaam");
    const std::string format = arguments.Option("--format").value_or("table");
    // Both options are checked before the database is opened, so a wrong sort or format touches no
    // file.
    if (!sorts.contains(sort)) {
        throw UsageError("Onbekende sortering " + Quoted(sort)
                         + ": gebruik radionaam, voornaam, achternaam, funktie, level of id.");
    }
    if (format != "table" && format != "csv" && format != "json") {
        throw UsageError("Onbekend formaat " + Quoted(format) + ": gebruik table, csv of json.");
    }
    RecordSource users;
    session.Open(users, sorts.at(sort));
    const std::vector<std::size_t> columns = ListColumnIndexes(users);
    std::ostream& out = session.console.out;
    if (format == "table") {
        ListTable(users, columns, out);
        return Success;
    }
    const auto rows = static_cast<std::size_t>(users.RecordCount());
    // A line at a time into one buffer, so that a million users cost a million writes, not twenty million.
    std::string line;
    if (format == "csv") {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The header holds all 22 column names, separated by commas and ended by CRLF like
            // every record.
            line += (i ? "," : "") + std::string(ListColumns[i].column);
        }
        out << line << "\r\n";
        for (std::size_t row = 0; row < rows; ++row) {
            if (users.Vanished(row)) {
                continue;
            }
            line.clear();
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (i) {
                    line += ',';
                }
                // CsvField formats each value; a missing value gives the same empty field as an
                // empty text.
                line += CsvField(users.Cell(row, columns[i]).value_or(""));
            }
            line += "\r\n";
            out << line;
        }
        return Success;
    }
    // JsonLines writes the list one user at a time as Next returns each element, and End closes it
    // after the last one.
    JsonLines json;
    for (std::size_t row = 0; row < rows; ++row) {
        if (!users.Vanished(row)) {
            out << json.Next(UserJson(users, row, columns));
        }
    }
    out << json.End();
    return Success;
}

int Show(const Arguments& arguments, Session& session)
{
    const bool json = JsonFormat(arguments);
    RecordSource users;
    FindUserByIdOrName(session, users, arguments.Words()[1]);
    if (json) {
        // The same object as list --format json, for the row FindUserByIdOrName has made current.
        session.console.out << UserJson(users, users.AbsolutePosition(), ListColumnIndexes(users)).Close() << "\n";
        return Success;
    }
    // ReadUser gives the editor's view of the row; the password is never read here.
    const UserForm form = ReadUser(users);
    const std::array<std::pair<const char*, std::string>, 15> lines = {{
        {"Id", users.Fields("id").value_or("")},
        {"Voornaam", form.voornaam},
        {"Achternaam", form.achternaam},
        {"Radionaam", form.radionaam},
        {"Adres", form.adres},
        {"Postcode", form.postcode},
        {"Gemeente", form.gemeente},
        {"Telefoon", form.tel},
        {"GSM", form.gsm},
        {"E-mail", form.email},
        {"Functie", form.funktie},
        {"Opmerking", form.opmerking},
        {"Toegangsniveau", form.level},
        {"Aantal logins", users.Fields("aantal_logins").value_or("")},
        {"Laatste login", users.Fields("laatste_login").value_or("")},
    }};
    std::ostream& out = session.console.out;
    for (const auto& [label, value] : lines) {
        std::string shown = value;
        // Each line break gets 17 spaces after it, so that the next line starts under the value:
        // "a\nb" becomes "a", a break, 17 spaces, "b".
        for (auto at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1)) {
            shown.insert(at + 1, 17, ' ');
        }
        std::string caption = std::string(label) + ":";
        // An empty value gets no padding, so its line ends right after the colon.
        if (!shown.empty()) {
            caption.resize(17, ' ');
        }
        out << caption << shown << "\n";
    }
    out << "Toegangsuren:\n" << Week(form.hours);
    return Success;
}

int Add(const Arguments& arguments, Session& session)
{
    // Assignments start at word 1, after the command name.
    const auto values = Assignments(arguments.Words(), 1);
    UserForm form;
    Apply(values, form);
    // Without a given radionaam it is made from first and last name.
    if (!values.contains("radionaam")) {
        form.radionaam = RadioNameFrom(form.voornaam, form.achternaam);
    }
    // Everything but the password is checked before the password is asked for.
    form.paswoord = "?";
    CheckForm(form);
    RecordSource users;
    session.OpenForOne(users);
    // 0 as the own id: any user with the same radio name counts as another one.
    CheckName(users, form, 0);
    form.paswoord = session.NewPassword();
    // The same two checks run again, now on the password that replaced the "?", so a refusal still
    // comes before anything is written.
    if (const auto missing = FirstMissing(form)) {
        throw Refusal(std::string(missing->message) + "; er is niets gewijzigd.");
    }
    if (const auto unexportable = FirstUnexportable(form)) {
        throw Refusal(unexportable->message + " Er is niets gewijzigd.");
    }
    WarnUnknownLevel(session, form);
    const Encryptie& scrambler = SysteemEncryptie();
    // With adding true Store adds a row; the id printed below is read from the stored row
    // afterwards.
    Store(users, form, scrambler, true);
    session.changed = true;
    session.console.out << "Gebruiker " << Quoted(Trimmed(form.radionaam)) << " toegevoegd met id "
                        << users.Fields("id").value_or("?") << ".\n";
    return Success;
}

int Set(const Arguments& arguments, Session& session)
{
    // Assignments start at word 2, after the command name and the id.
    const auto values = Assignments(arguments.Words(), 2);
    RecordSource users;
    FindUser(session, users, arguments.Words()[1]);
    const Encryptie& scrambler = SysteemEncryptie();
    // The stored password must unscramble, since the save writes it back scrambled anew.
    UserForm form = LoadUser(users, scrambler, true);
    // The names as stored are kept to see whether the assignments changed them.
    const std::string voornaam = form.voornaam;
    const std::string achternaam = form.achternaam;
    Apply(values, form);
    // As in the editor: names that changed make the radio name anew, unless it is given.
    if (!values.contains("radionaam") && (form.voornaam != voornaam || form.achternaam != achternaam)) {
        form.radionaam = RadioNameFrom(form.voornaam, form.achternaam);
    }
    // The id of the row FindUser made current.
    const std::int64_t id = users.IdAt(users.AbsolutePosition());
    CheckUser(users, form, id);
    WarnUnknownLevel(session, form);
    Store(users, form, scrambler, false);
    session.changed = true;
    session.console.out << "Gebruiker " << id << " (" << Trimmed(form.radionaam) << ") is bijgewerkt.\n";
    return Success;
}

int Passwd(const Arguments& arguments, Session& session)
{
    RecordSource users;
    FindUser(session, users, arguments.Words()[1]);
    const Encryptie& scrambler = SysteemEncryptie();
    UserForm form = LoadUser(users, scrambler, false);
    // The old password, empty if it could not be unscrambled, is wiped before the new one is read.
    sodium_memzero(form.paswoord.data(), form.paswoord.size());
    form.paswoord = session.NewPassword();
    const std::int64_t id = users.IdAt(users.AbsolutePosition());
    // The full checks run here too, so a user whose stored fields fail them keeps the old password
    // until those fields are set right.
    CheckUser(users, form, id);
    Store(users, form, scrambler, false);
    session.changed = true;
    session.console.out << "Het paswoord van gebruiker " << id << " (" << form.radionaam << ") is gewijzigd.\n";
    return Success;
}

int Delete(const Arguments& arguments, Session& session)
{
    RecordSource users;
    FindUser(session, users, arguments.Words()[1]);
    // Name and id are read before the question, so the question and the final message show the row
    // as it was read.
    const std::string name = users.Fields("radionaam").value_or("");
    const std::string id = users.Fields("id").value_or("");
    // The row is taken before the question: if another writer changes it while the question waits,
    // Delete throws WriteConflict.
    const ReadRow asRead = users.CurrentRow();
    // --yes skips the question; every answer but yes throws and leaves the row in place.
    if (!arguments.Flag("--yes") && !session.Confirm("Gebruiker " + Quoted(name) + " (id " + id + ") verwijderen?")) {
        throw Refusal("Niet verwijderd.");
    }
    // Logged under this program as author, with no scrambler passed, where Store passes one.
    users.LogChanges(CurrentAuthor(Program), nullptr);
    users.Expect(asRead);
    try {
        users.Delete();
    } catch (const WriteConflict& conflict) {
        throw Refusal(std::string(conflict.what()) + "\nEr is niets verwijderd.");
    }
    session.changed = true;
    session.console.out << "Gebruiker " << Quoted(name) << " (id " << id << ") is verwijderd.\n";
    return Success;
}

int Hours(const Arguments& arguments, Session& session)
{
    const auto& words = arguments.Words();
    const std::vector<int> days = DaysNamed(words[2]);
    const std::string& range = words[3];
    const auto dash = range.find('-');
    // With no dash, substr(0, npos) is the whole word and end stays empty, so "20" is refused;
    // "-5" has an empty start and is refused too.
    const auto start = WholeNumber(range.substr(0, dash));
    const auto end = dash == std::string::npos ? std::nullopt : WholeNumber(range.substr(dash + 1));
    // TOT may be 24 but VAN must be below it: "20-24" covers hours 20 through 23, while "0-0" and
    // "22-20" are refused.
    if (!start || !end || *start >= *end || *end > HoursPerDay) {
        throw UsageError("Verwacht uren als VAN-TOT in hele uren, met 0 <= VAN < TOT <= 24 (het uur TOT hoort er niet "
                         "bij), niet "
                         + Quoted(range) + ".");
    }
    const std::string onOff = Lower(words[4]);
    // The Dutch aan and uit are accepted beside on and off, without regard to case.
    if (onOff != "on" && onOff != "off" && onOff != "aan" && onOff != "uit") {
        throw UsageError("Verwacht on of off, niet " + Quoted(words[4]) + ".");
    }
    RecordSource users;
    // The database is opened only after every argument has passed its check.
    FindUser(session, users, words[1]);
    const Encryptie& scrambler = SysteemEncryptie();
    UserForm form = LoadUser(users, scrambler, true);
    for (const int day : days) {
        for (long long hour = *start; hour < *end; ++hour) {
            // The grid holds HoursPerDay hours per day, day after day: Tuesday (day 1) at 20:00 is
            // 1 * 24 + 20 = 44.
            form.hours[day * HoursPerDay + hour] = onOff == "on" || onOff == "aan";
        }
    }
    const std::int64_t id = users.IdAt(users.AbsolutePosition());
    CheckUser(users, form, id);
    Store(users, form, scrambler, false);
    session.changed = true;
    session.console.out << "Toegangsuren van gebruiker " << id << " (" << form.radionaam << "):\n" << Week(form.hours);
    return Success;
}

int Export(const Arguments& arguments, Session& session)
{
    RecordSource users;
    // All users are read before anything is exported.
    session.Open(users, sql::ById);
    const Encryptie& scrambler = SysteemEncryptie();
    const auto to = arguments.Option("--to");
    const std::string& dataFolder = session.console.files.DataFolder;
    // With --to the file is the given one ("-" for standard output, as the help says); otherwise
    // ExportFile chooses it in the data folder.
    const std::string file = to ? *to : ExportFile(dataFolder);
    std::vector<ExportWarning> warnings;
    // ExportUsersTo writes to the given file, ExportUsers to the one it places in the data folder;
    // both fill `warnings`.
    const ExportResult result = to ? ExportUsersTo(users, scrambler, file, LinkScope::Anywhere, &warnings)
                                   : ExportUsers(users, scrambler, dataFolder, &warnings);
    // changed is set before the empty-table check, and an empty table still gives status 0.
    session.changed = true;
    if (result == ExportResult::EmptyTable) {
        session.console.err << "Er zijn geen gebruikers; er is niets geëxporteerd.\n";
        return Success;
    }
    // Written to standard output, the lines are the output; the report of them goes with the other messages.
    std::ostream& report = IsStandardOutput(file) ? session.console.err : session.console.out;
    report << users.RecordCount() << " gebruikers geëxporteerd naar "
           << (IsStandardOutput(file) ? std::string("de standaarduitvoer") : file) << "\n";
    if (!warnings.empty()) {
        // The warnings always go to standard error, so they never mix with exported lines on
        // standard output.
        session.console.err << DescribeExportWarnings(warnings, warnings.size());
    }
    return Success;
}

// The preview first; then, once confirmed, everything in one transaction. A file whose every line is refused is
// not imported at all (1); one of which some lines are refused gives 3 once the rest is written, or would be with
// --dry-run.
int Import(const Arguments& arguments, Session& session)
{
    const std::string file = arguments.Words()[1];
    // Checked here rather than by Session::Open, because PlanImport and ApplyImport take the
    // database path and not a record source.
    const std::string database = session.DatabaseFile();
    if (!UsersDatabaseThere(database)) {
        throw Refusal("De gebruikersdatabase " + database + " bestaat niet. Maak ze met: " + Program + " init MAP");
    }
    const Encryptie& scrambler = SysteemEncryptie();
    const ImportPlan plan = PlanImport(file, database, scrambler, arguments.Flag("--replace-all"));
    // The plan is flushed before the refusal or the question, so it is seen in full before
    // anything is asked.
    session.console.out << DescribePlan(plan) << std::flush;
    if (RefusesAll(plan)) {
        throw Refusal("Elke regel van " + Quoted(file) + " is geweigerd; er is niets geïmporteerd.");
    }
    // The status comes from the plan alone, so --dry-run and a plan with nothing to write return
    // the same 0 or 3 that a real import would.
    const int status = plan.refused.empty() ? Success : PartlyImported;
    if (arguments.Flag("--dry-run")) {
        return status;
    }
    // A plan that changes nothing returns without asking.
    if (!Writes(plan)) {
        session.console.out << "Er is niets te wijzigen.\n";
        return status;
    }
    if (!arguments.Flag("--yes") && !session.Confirm("Deze wijzigingen in " + database + " schrijven?")) {
        throw Refusal("Er is niets geïmporteerd.");
    }
    // The author is marked "(import)", so these changes can be told apart from single edits in the
    // change log.
    const ImportCounts counts
        = ApplyImport(plan, database, scrambler, CurrentAuthor(std::string(Program) + " (import)"));
    session.changed = true;
    session.console.out << "Klaar met import: " << counts.added << " toegevoegd, " << counts.changed << " gewijzigd, "
                        << counts.removed << " verwijderd";
    // The refused-lines part is added only when there are any, with the singular for exactly one.
    if (const int refused = RefusedLineCount(plan)) {
        session.console.out << "; " << refused << (refused == 1 ? " regel" : " regels") << " geweigerd";
    }
    session.console.out << ".\n";
    return status;
}

// The level of a word: its column header ("DJ-1") or its section ("DJ1"), without regard to case.
int LevelNamed(const std::string& word)
{
    // Both names of a level match, without regard to case: "dj-1", "DJ1" and "Dj-1" give the same
    // level.
    for (int level = 0; level < LevelCount; ++level) {
        if (SameName(word, Levels[level].header) || SameName(word, Levels[level].section)) {
            return level;
        }
    }
    throw UsageError("Onbekend toegangsniveau " + Quoted(word) + ": gebruik DJ-1, DJ-2, DJ-3 of BOSS.");
}

int RightNamed(const std::string& word)
{
    std::string names;
    for (int right = 0; right < RightCount; ++right) {
        if (SameName(word, Rights[right].writeKey)) {
            return right;
        }
        // The list of names is built during the search and used only in the error.
        names += (names.empty() ? "" : ", ") + std::string(Rights[right].writeKey);
    }
    throw UsageError("Onbekend recht " + Quoted(word) + ": gebruik " + names + ".");
}

void PrintRights(const RightsGrid& grid, std::ostream& out)
{
    // resize pads with spaces or cuts to width, so a longer text loses its end instead of pushing
    // the columns apart.
    auto cell = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    out << cell("Recht", 12);
    for (const auto& level : Levels) {
        out << "  " << cell(level.header, 4);
    }
    out << "  Omschrijving\n";
    for (int right = 0; right < RightCount; ++right) {
        out << cell(Rights[right].writeKey, 12);
        for (int level = 0; level < LevelCount; ++level) {
            out << "  " << cell(std::to_string(grid[right][level]), 4);
        }
        out << "  " << Rights[right].caption << "\n";
    }
    // The legend for the numbers in the grid.
    out << "(0 niet toegestaan, 1 toegestaan, 2 grijs)\n";
}

int LevelsCommand(const Arguments& arguments, Session& session)
{
    const auto& words = arguments.Words();
    const std::string what = Lower(words[1]);
    if (what != "show" && what != "set") {
        throw UsageError("Verwacht levels show of levels set, niet levels " + Quoted(words[1]) + ".");
    }
    // The table allows 2 to 5 words for levels; the exact count of each subcommand is checked
    // here.
    if (what == "show" && words.size() != 2) {
        throw UsageError("levels show heeft geen verdere argumenten.");
    }
    if (what == "set" && words.size() != 5) {
        throw UsageError("Verwacht: levels set NIVEAU RECHT 0|1|2.");
    }
    int level = 0;
    int right = 0;
    int value = 0;
    if (what == "set") {
        level = LevelNamed(words[2]);
        right = RightNamed(words[3]);
        if (words[4] != "0" && words[4] != "1" && words[4] != "2") {
            throw UsageError("Een recht is 0, 1 of 2, niet " + Quoted(words[4]) + ".");
        }
        // After the check above words[4] is a single digit, so '2' - '0' gives 2.
        value = words[4][0] - '0';
    }
    // The folder is read only after all arguments have passed.
    const std::string folder = session.DatabaseFolder();
    const Encryptie& scrambler = SysteemEncryptie();
    // Starts all zero: when there is no rights file, show prints every right as 0.
    RightsGrid grid {};
    if (what == "show") {
        // Read in memory: showing writes no file, not even the plain one.
        const std::string scrambled = ScrambledRightsFile(folder);
        if (BestandBestaat(scrambled)) {
            // The plain text is read into memory and wiped after parsing.
            std::string plain = scrambler.OntsleutelInhoud(scrambled);
            LeesLevelTekst(plain, grid);
            sodium_memzero(plain.data(), plain.size());
        } else {
            session.console.err << "Er is nog geen rechtenbestand " << scrambled
                                << ": alle rechten staan uit en niemand kan inloggen tot ze gezet zijn.\n";
        }
    } else {
        // The levels window's own sequence: the scrambled file is opened to the plain one, which the save
        // scrambles again and removes, so that foreign sections and keys survive. A plain file that is there already
        // belongs to an open levels window, whose save would later write over this one's and lose the file's
        // foreign entries with it.
        if (BestandBestaat(PlainRightsFile(folder))) {
            // Refused before anything is opened, so the open window's file is left as it is.
            throw Refusal("Het rechtenbestand " + PlainRightsFile(folder)
                          + " bestaat: het venster Toegangsniveaus is open (of werd niet goed gesloten). Sluit het "
                            "venster met zijn knop en probeer opnieuw; er is niets gewijzigd.");
        }
        IniComponent iniLevel;
        try {
            // Only the one cell changes; every other right keeps what OpenRights read.
            OpenRights(iniLevel, scrambler, folder, grid);
            grid[right][level] = value;
            SaveRightsLogged(iniLevel, scrambler, folder, grid, CurrentAuthor(Program));
            session.changed = true;
        } catch (const PlainRightsLeft& error) {
            throw Refusal(std::string(error.what()));
        }
    }
    PrintRights(grid, session.console.out);
    return Success;
}

int Report(const Arguments& arguments, Session& session)
{
    // Each report name maps to its definition file in the report folder.
    static const std::map<std::string, const char*> reports = {
        {"statistieken", "userstat.rpt"},
        {"telefoon", "telefoon.rpt"},
    };
    const std::string name = Lower(arguments.Words()[1]);
    if (!reports.contains(name)) {
        throw UsageError("Onbekend rapport " + Quoted(arguments.Words()[1]) + ": gebruik statistieken of telefoon.");
    }
    const auto pdf = arguments.Option("--pdf");
    // An empty --pdf counts as missing; the check is here because Allow does not make an option
    // required.
    if (!pdf || pdf->empty()) {
        throw UsageError("Geef het PDF-bestand met --pdf BESTAND.");
    }
    const std::string file = session.DatabaseFile();
    if (!UsersDatabaseThere(file)) {
        throw Refusal("De gebruikersdatabase " + file + " bestaat niet.");
    }
    const std::string definition = FileIn(session.console.files.ReportFolder, reports.at(name));
    // Standard output is flushed before the report program runs, so earlier lines come before
    // anything it writes there.
    session.console.out.flush();
    RunReportProgram(ReportProgramOf(session.console.files.ProgramFolder), definition, file, *pdf);
    session.changed = true;
    // With the PDF on standard output, the message goes to standard error so that the PDF stays
    // whole.
    if (IsStandardOutput(*pdf)) {
        session.console.err << "Rapport geschreven naar de standaarduitvoer\n";
    } else {
        session.console.out << "Rapport geschreven naar " << *pdf << "\n";
    }
    return Success;
}

login::Moment MomentOf(const Arguments& arguments)
{
    const auto at = arguments.Option("--at");
    if (!at) {
        // Without --at the check is for the current moment.
        return login::Now();
    }
    const auto moment = login::ParseMoment(*at);
    if (!moment) {
        throw UsageError("Verwacht een tijdstip als \"JJJJ-MM-DD UU:MM\", bijvoorbeeld \"2026-12-12 20:30\", niet "
                         + Quoted(*at) + ".");
    }
    return *moment;
}

// The reason of a login check as a word for programs.
const char* ReasonCode(login::Reason reason)
{
    // Every Reason has its own word; a value outside the listed ones gives "unknown".
    switch (reason) {
        case login::Reason::Allowed:
            return "allowed";
        case login::Reason::UnknownUser:
            return "unknown-user";
        case login::Reason::WrongPassword:
            return "wrong-password";
        case login::Reason::UnknownUserOrWrongPassword:
            return "unknown-user-or-wrong-password";
        case login::Reason::LevelNone:
            return "level-none";
        case login::Reason::UnknownLevel:
            return "unknown-level";
        case login::Reason::OutsideHours:
            return "outside-hours";
        case login::Reason::DatabaseUnreadable:
            return "database-unreadable";
        case login::Reason::RightsUnreadable:
            return "rights-unreadable";
        case login::Reason::TooManyAttempts:
            return "too-many-attempts";
        case login::Reason::InvalidArgument:
            return "invalid-argument";
    }
    return "unknown";
}

int CheckLoginCommand(const Arguments& arguments, Session& session)
{
    const bool json = JsonFormat(arguments);
    const login::Moment moment = MomentOf(arguments);
    const std::string folder = session.DatabaseFolder();
    // The password is asked only after the format, moment and folder have passed, so a wrong
    // argument never asks for it.
    std::string password = session.console.readSecret("Paswoord: ");
    const login::LoginResult result
        = login::CheckLogin(folder, arguments.Words()[1], password, moment, login::Detail::Shown);
    // Wiped right after the check, before any output.
    sodium_memzero(password.data(), password.size());
    std::ostream& out = session.console.out;
    if (json) {
        JsonObject answer;
        answer.Flag("toegestaan", result.allowed)
            .Text("reden", ReasonCode(result.reason))
            .Text("melding", result.message);
        // Rights, id and level are added only for an allowed login.
        if (result.allowed) {
            JsonObject rights;
            for (int right = 0; right < login::RightCount; ++right) {
                rights.Number(login::RightName(right), result.rights[right]);
            }
            answer.Number("id", result.id).Text("level", result.level).Json("rechten", rights.Close());
        }
        out << answer.Close() << "\n";
        // The exit status is the same in both formats: 0 allowed, 1 refused.
        return result.allowed ? Success : Failed;
    }
    if (!result.allowed) {
        out << "Geweigerd: " << result.message << "\n";
        return Failed;
    }
    out << "Toegestaan: gebruiker " << result.id << ", toegangsniveau " << result.level << "\n";
    for (int right = 0; right < login::RightCount; ++right) {
        std::string key = login::RightName(right);
        key.resize(12, ' ');
        out << "  " << key << result.rights[right] << "\n";
    }
    return Success;
}

int Who(const Arguments& arguments, Session& session)
{
    const bool json = JsonFormat(arguments);
    const login::Moment moment = MomentOf(arguments);
    const std::string folder = session.DatabaseFolder();
    std::ostream& out = session.console.out;
    std::string line;
    JsonLines list;
    // WhoMayLogIn calls the function for each user it finds, and each one is written at once, as a
    // text line or as the next JSON element.
    login::WhoMayLogIn(folder, moment, [&](const login::LoginUser& user) {
        if (json) {
            out << list.Next(
                JsonObject().Number("id", user.id).Text("radionaam", user.radionaam).Text("level", user.level));
            return;
        }
        // One string is reused for every line and written with a single insertion.
        line = std::to_string(user.id) + "\t" + user.radionaam + "\t" + user.level + "\n";
        out << line;
    });
    if (json) {
        out << list.End();
    }
    return Success;
}

int Log(const Arguments& arguments, Session& session)
{
    const std::string file = session.DatabaseFile();
    if (!UsersDatabaseThere(file)) {
        throw Refusal("De gebruikersdatabase " + file + " bestaat niet.");
    }
    LogRequest request;
    // The options go on as given; WriteChangeLog checks them, and the format defaults to table.
    request.user = arguments.Option("--user");
    request.since = arguments.Option("--since");
    request.format = arguments.Option("--format").value_or("table");
    WriteChangeLog(file, request, session.console.out);
    return Success;
}

int Check(const Arguments&, Session& session)
{
    RecordSource users;
    session.Open(users, sql::ByRadionaam);
    // The warning count is not used: the command returns Success whatever it is, as its help says.
    CheckUsers(users, session.DatabaseFolder(), session.console.out);
    return Success;
}

// --- The table of commands ---

struct Command
{
    const char* name;
    const char* synopsis;
    const char* help;
    int (*run)(const Arguments&, Session&);
    // The options Allow accepts for this command; any other option or flag given is refused.
    std::set<std::string> options;
    std::size_t least; // words, the command's name included
    std::size_t most;
};

const std::vector<Command>& Commands()
{
    // Any stands for no real upper limit on the number of words.
    constexpr std::size_t Any = 1000;
    static const std::vector<Command> commands = {
        {"init",
         "init MAP [--server VERBINDING]",
         "Maakt een nieuwe, lege gebruikersdatabase in MAP (de map wordt zo nodig gemaakt). Een "
         "bestaande database wordt nooit overschreven. Met --server staat de database op een PostgreSQL-server: "
         "VERBINDING is een libpq-verbindingstekst (\"host=... dbname=... user=...\") of \"service=NAAM\", zonder "
         "wachtwoord; de tabel komt op de server en MAP krijgt het bestand users.pg dat elk programma ernaar wijst.",
         Init,
         {"--server"},
         2,
         2},
        {"migrate",
         "migrate VAN-MAP NAAR-MAP [--replace-all]",
         "Zet alle gebruikers en het logboek van de wijzigingen over van de database van VAN-MAP naar die van "
         "NAAR-MAP (elk users.mdb of een server, zoals de map zegt), met hun id en nummer, in een transactie; een "
         "id wordt daarna nooit opnieuw gegeven. Een doeldatabase met gebruikers of wijzigingen wordt geweigerd, "
         "tenzij --replace-all ze vervangt. Daarna worden beide vergeleken: het aantal gebruikers en wijzigingen "
         "en een controlegetal over alle kolommen van elk.",
         Migrate,
         {"--replace-all"},
         3,
         3},
        {"list",
         "list [--sort radionaam|voornaam|achternaam|funktie|level|id] [--format table|csv|json]",
         "Toont alle gebruikers, zonder paswoorden. De tabel toont de belangrijkste kolommen; csv en json alle.",
         List,
         {"--database", "--sort", "--format"},
         1,
         1},
        {"show",
         "show ID|RADIONAAM [--format text|json]",
         "Toont een gebruiker, met zijn toegangsuren per dag; json geeft een object met de kolommen van list --format "
         "json.",
         Show,
         {"--database", "--format"},
         2,
         2},
        {"add",
         "add VELD=WAARDE...",
         "Voegt een gebruiker toe. Het paswoord wordt gevraagd (van de standaardinvoer). Verplicht: voornaam, "
         "achternaam, level; radionaam is standaard voornaam en achternaam. Velden: voornaam, achternaam, radionaam, "
         "adres, postcode, gemeente, tel, gsm, email, funktie, opmerking, level. De toegangsuren zijn dicht tot ze "
         "met hours gezet worden.",
         Add,
         {"--database"},
         2,
         Any},
        {"set",
         "set ID VELD=WAARDE...",
         "Wijzigt velden van een gebruiker, met dezelfde controles als het bewaren in het programma.",
         Set,
         {"--database"},
         3,
         Any},
        {"passwd",
         "passwd ID",
         "Geeft een gebruiker een nieuw paswoord, gelezen van de standaardinvoer.",
         Passwd,
         {"--database"},
         2,
         2},
        {"delete",
         "delete ID [--yes]",
         "Verwijdert een gebruiker; vraagt eerst om bevestiging, tenzij --yes.",
         Delete,
         {"--database", "--yes"},
         2,
         2},
        {"hours",
         "hours ID DAG VAN-TOT on|off",
         "Zet toegangsuren aan of uit. DAG is ma, di, wo, do, vr, za, zo (of de volledige naam) of alle; VAN-TOT "
         "zijn hele uren, het uur TOT niet inbegrepen: hours 7 za 20-24 on geeft zaterdag van 20:00 tot middernacht.",
         Hours,
         {"--database"},
         5,
         5},
        {"log",
         "log [--user ID|RADIONAAM] [--since JJJJ-MM-DD] [--format table|csv|json]",
         "Toont wie wat wijzigde aan de gebruikers en aan de rechten van de toegangsniveaus, het nieuwste eerst: "
         "wanneer, wie (login en computer), met welk programma, welke gebruiker of welk niveau, en wat (een paswoord "
         "alleen als \"paswoord gewijzigd\").",
         Log,
         {"--database", "--user", "--since", "--format"},
         1,
         1},
        {"export",
         "export [--to BESTAND]",
         "Exporteert alle gebruikers, met hun paswoorden, naar export/users.exp naast het programma (of naar BESTAND; "
         "- "
         "is de standaarduitvoer), byte voor byte zoals het programma.",
         Export,
         {"--database", "--to"},
         1,
         1},
        {"import",
         "import BESTAND [--dry-run] [--replace-all] [--yes]",
         "Leest een export (users.exp) in: een nieuwe radionaam voegt een gebruiker toe, een bestaande (zonder "
         "onderscheid tussen hoofd- en kleine letters) krijgt de velden en het paswoord uit het bestand. Gebruikers "
         "die niet in het bestand staan blijven, tenzij --replace-all. Eerst toont het wat er zal gebeuren, met de "
         "geweigerde regels en hun reden; --dry-run stopt daar. Daarna vraagt het om bevestiging (tenzij --yes) en "
         "schrijft alles in een keer, of niets. Afsluitstatus 1 als elke regel geweigerd is (er wordt niets "
         "geschreven), 3 als een deel van de regels geweigerd is en de rest geschreven (met --dry-run: zou worden).",
         Import,
         {"--database", "--dry-run", "--replace-all", "--yes"},
         2,
         2},
        {"levels",
         "levels show | levels set NIVEAU RECHT 0|1|2",
         "Toont of wijzigt de rechten van de toegangsniveaus (userlevels.sec). NIVEAU is DJ-1, DJ-2, DJ-3 of BOSS.",
         LevelsCommand,
         {"--database"},
         2,
         5},
        {"check-login",
         "check-login RADIONAAM [--at \"JJJJ-MM-DD UU:MM\"] [--format text|json]",
         "Zegt of de gebruiker nu (of op het gegeven tijdstip) mag inloggen met het paswoord van de standaardinvoer, "
         "zoals de studiosoftware het beslist, met de reden van een weigering en de rechten van zijn toegangsniveau. "
         "Afsluitstatus 0 als hij mag, 1 als niet. json geeft een object (zie docs/cli.md).",
         CheckLoginCommand,
         {"--database", "--at", "--format"},
         2,
         2},
        {"who",
         "who [--at \"JJJJ-MM-DD UU:MM\"] [--format text|json]",
         "Toont de gebruikers die nu (of op het gegeven tijdstip) mogen inloggen: id, radionaam en toegangsniveau, "
         "gescheiden door tabs; json geeft een lijst van objecten met id, radionaam en level.",
         Who,
         {"--database", "--at", "--format"},
         1,
         1},
        {"check",
         "check",
         "Controleert alle gebruikers en toont per gebruiker (id, radionaam, tekst, gescheiden door tabs) wat zijn "
         "aanmelden in de weg staat, met wat eraan te doen: een toegangsniveau zonder rechten, een onbekend niveau, "
         "een radionaam die ook van een andere gebruiker is, een niveau zonder een enkel toegangsuur, een BOSS met "
         "beperkte uren. Wijzigt niets; afsluitstatus 0, ook als er waarschuwingen zijn.",
         Check,
         {"--database"},
         1,
         1},
        {"report",
         "report statistieken|telefoon --pdf BESTAND",
         "Schrijft het statistiekenrapport of de telefoonlijst als PDF, zonder scherm of printer (--pdf - schrijft "
         "naar de standaarduitvoer).",
         Report,
         {"--database", "--pdf"},
         2,
         2},
    };
    // Built once on first use; the help, the usage and the lookup all read the same table.
    return commands;
}

std::string Usage(const AppState& files)
{
    // The general usage lists the synopsis of each command in table order, then the options, exit
    // statuses and file places.
    std::string usage = std::string("Gebruik: ") + Program + " [--database MAP] COMMANDO [ARGUMENTEN]\n\n"
        + "Beheert de gebruikers van de studio zonder scherm.\n\nCommando's:\n";
    for (const Command& command : Commands()) {
        usage += "  " + std::string(command.synopsis) + "\n";
    }
    usage += "\nOpties:\n"
             "  --database MAP  de map van de databasebestanden (standaard de map uit users.ini naast het programma)\n"
             "  -h, --help      deze hulp; COMMANDO --help geeft de hulp bij een commando\n"
             "  --version       het versienummer\n\n"
             "Database op een server: staat in de databasemap een bestand users.pg, dan gebruikt elk programma de\n"
             "PostgreSQL-database die de verbindingstekst daarin noemt, anders users.mdb in de map. Een wachtwoord\n"
             "staat nooit in de map, in users.ini of op de opdrachtregel, maar alleen in pg_service.conf, ~/.pgpass\n"
             "(of PGPASSFILE) of komt van een clientcertificaat.\n\n"
             "Afsluitstatus: 0 gelukt, 1 geweigerd of mislukt (er is niets gewijzigd), 2 verkeerd gebruik, 3 import "
             "met geweigerde regels (de rest is geschreven), 4 gedaan maar de uitvoer kon niet geschreven worden.\n\n"
             "Bestanden:\n";
    // The file places are filled in from the AppState, so the usage names the paths of this
    // installation.
    return usage + FilePlacesText(files);
}

std::string CommandUsage(const Command& command)
{
    return std::string("Gebruik: ") + Program + " [--database MAP] " + command.synopsis + "\n\n" + command.help + "\n";
}

// ValueOptions and Flags hold every option of every command, so one parse serves them all and
// Allow narrows them per command.
const std::set<std::string> ValueOptions
    = {"--database", "--sort", "--format", "--to", "--at", "--pdf", "--user", "--since", "--server"};
const std::set<std::string> Flags = {"--help", "--version", "--dry-run", "--replace-all", "--yes"};

} // namespace

int Run(const std::vector<std::string>& words, Console& console)
{
    // Kept outside the try, so that the UsageError handler can show the usage of the command once
    // it is known.
    const Command* command = nullptr;
    try {
        const Arguments arguments(words, ValueOptions, Flags);
        // Without a command word only --version and --help are served; anything else prints the
        // usage to standard error with WrongUsage.
        if (arguments.Words().empty()) {
            if (arguments.Flag("--version")) {
                console.out << Program << " " << GB_VERSION_MAJOR << "." << GB_VERSION_MINOR << "." << GB_VERSION_PATCH
                            << "\n";
                return Success;
            }
            if (arguments.Flag("--help")) {
                console.out << Usage(console.files);
                return Success;
            }
            console.err << Usage(console.files);
            return WrongUsage;
        }
        const std::string name = arguments.Words().front();
        for (const Command& candidate : Commands()) {
            // The names in the table are all distinct, so at most one command matches.
            if (name == candidate.name) {
                command = &candidate;
            }
        }
        if (!command) {
            throw UsageError("Onbekend commando " + Quoted(name) + ".");
        }
        // --help is handled before Allow, so "set --help" works without its other words.
        if (arguments.Flag("--help")) {
            console.out << CommandUsage(*command);
            return Success;
        }
        // A UsageError from here on prints this command's usage, since `command` is already set.
        arguments.Allow(command->options, command->least, command->most);
        Session session(console, arguments);
        const int status = command->run(arguments, session);
        // Flushing brings out any write error, so the stream state below covers everything the
        // command wrote.
        console.out.flush();
        if (!console.out) {
            // Only a command that changed something and returned Success gets OutputLost (4);
            // every other lost output, a partial import with status 3 included, gives Failed.
            if (session.changed && status == Success) {
                console.err << Program << ": de wijziging is gemaakt, maar de uitvoer kan niet geschreven worden.\n";
                return OutputLost;
            }
            console.err << Program << ": de uitvoer kan niet geschreven worden.\n";
            return Failed;
        }
        return status;
    } catch (const UsageError& error) {
        console.err << Program << ": " << error.what() << "\n";
        if (command) {
            console.err << CommandUsage(*command);
        } else {
            console.err << "Zie " << Program << " --help.\n";
        }
        return WrongUsage;
    } catch (const std::exception& error) {
        console.err << Program << ": " << error.what() << "\n";
        return Failed;
    } catch (...) {
        // Anything not derived from std::exception still ends with a message and status 1 instead
        // of escaping from Run.
        console.err << Program << ": onverwachte fout; er is niets gewijzigd.\n";
        return Failed;
    }
}

} // namespace gb::cli
