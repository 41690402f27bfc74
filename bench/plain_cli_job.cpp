// The plain reference of the tool's jobs on one user (cli_bench): the same work in as few lines as the engine's
// own client library allows. It opens the database, reads the row by its id (or a name by the radio name's index),
// unscrambles and scrambles the password as the tool does, checks the radio name with one query, writes the row and
// the change log in one transaction and commits (the engine's fsync). Built twice: on SQLite (PLAIN_SQLITE) and on
// libpq (PLAIN_POSTGRES), each program linking its own client library only.
//   plain_*_job TARGET show ID | set ID gemeente VALUE | hours ID on|off | passwd ID | add | delete ID
// TARGET is users.mdb or a libpq connection string; passwd and add read the password from standard input.
#include "components/encryptie.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef PLAIN_POSTGRES
#include <libpq-fe.h>
#else
#include <sqlite3.h>
#endif

namespace {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// The twenty columns in the order that Change reads and writes and that Add inserts; every Row
// index follows this order, so index 2 is "radionaam", 5 is "gemeente", 11 is "paswoord" and 18 is
// "za".
constexpr std::array<const char*, 20> Written
    = {"voornaam",  "achternaam", "radionaam", "adres", "postcode", "gemeente", "tel", "gsm", "email", "funktie",
       "opmerking", "paswoord",   "level",     "ma",    "di",       "wo",       "do",  "vr",  "za",    "zo"};
constexpr int PaswoordColumn = 11;
constexpr int ZaColumn = 18;

// std::exit does not unwind the stack, so no Commit runs after a failure and a job that dies
// midway leaves its transaction uncommitted.
[[noreturn]] void Die(const std::string& why)
{
    std::fprintf(stderr, "plain: %s\n", why.c_str());
    std::exit(1);
}

#ifdef PLAIN_POSTGRES
// The libpq side: one connection per run, with every parameter sent as text and every result read
// back as text.
class Database
{
public:
    explicit Database(const std::string& conninfo)
        : m_pg(PQconnectdb(conninfo.c_str()))
    {
        // PQconnectdb returns a connection object even when connecting fails, so the status check
        // is what catches an unreachable server or a bad connection string.
        if (PQstatus(m_pg) != CONNECTION_OK) {
            Die(PQerrorMessage(m_pg));
        }
    }
    ~Database() { PQfinish(m_pg); }

    // Parameter types are left to the server to infer and results are asked for as text (format
    // 0). Because both PGRES_TUPLES_OK and PGRES_COMMAND_OK are accepted, the same call runs
    // SELECT, INSERT ... RETURNING, UPDATE, BEGIN and COMMIT.
    std::vector<Row> Query(const std::string& sql, const std::vector<Value>& values)
    {
        std::vector<const char*> texts;
        for (const auto& value : values) {
            // An empty optional becomes a null pointer, which libpq sends as SQL NULL.
            texts.push_back(value ? value->c_str() : nullptr);
        }
        PGresult* result = PQexecParams(m_pg, sql.c_str(), static_cast<int>(texts.size()), nullptr, texts.data(),
                                        nullptr, nullptr, 0);
        const auto status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            Die(PQresultErrorMessage(result));
        }
        std::vector<Row> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            Row row;
            for (int c = 0; c < PQnfields(result); ++c) {
                // PQgetvalue gives an empty string for NULL, so PQgetisnull is needed to tell NULL
                // apart from an empty value.
                row.push_back(PQgetisnull(result, r, c) ? Value() : Value(PQgetvalue(result, r, c)));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }
    void Begin() { Query("BEGIN", {}); }
    void Commit() { Query("COMMIT", {}); }

    static constexpr const char* Users = "users";
    // Both sides are lowercased under the "C" collation, so the match is case-insensitive
    // bytewise. Its shape matches the folded-name expression that the header says is indexed.
    static constexpr const char* ByName = "lower(radionaam COLLATE \"C\") COLLATE \"C\" = "
                                          "lower($1::text COLLATE \"C\") COLLATE \"C\"";
    static std::string Mark(int n) { return "$" + std::to_string(n); }
    // Locks the read row until COMMIT, so no other writer can change it between the read and the
    // UPDATE.
    static constexpr const char* ForUpdate = " FOR UPDATE";
    static constexpr const char* Returning = " RETURNING id";
    static constexpr const char* Changes = "wijzigingen";
    static constexpr const char* ChangeColumns = "wijzigingkolommen";

private:
    PGconn* m_pg;
};
#else
class Database
{
public:
    // Opening read-write without SQLITE_OPEN_CREATE makes a missing file an error instead of an
    // empty new database. The busy timeout waits up to 8000 ms for another writer's lock.
    explicit Database(const std::string& file)
    {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            Die(sqlite3_errmsg(m_db));
        }
        sqlite3_busy_timeout(m_db, 8000);
    }
    ~Database() { sqlite3_close(m_db); }

    // SQLITE_STATIC is enough here because the bound strings belong to `values`, which outlives
    // the statement. Bind indexes are 1-based, so values[0] fills ?1.
    std::vector<Row> Query(const std::string& sql, const std::vector<Value>& values)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            Die(sqlite3_errmsg(m_db));
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i]) {
                sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i]->c_str(), -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_null(statement, static_cast<int>(i + 1));
            }
        }
        std::vector<Row> rows;
        int step = 0;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.push_back(text ? Value(text) : Value());
            }
            rows.push_back(std::move(row));
        }
        // Any step result other than ROW or DONE, such as SQLITE_BUSY after the timeout, ends the
        // program.
        if (step != SQLITE_DONE) {
            Die(sqlite3_errmsg(m_db));
        }
        sqlite3_finalize(statement);
        return rows;
    }
    // IMMEDIATE takes the write lock at BEGIN. The later UPDATE therefore cannot fail on a lock
    // upgrade after the row has been read, which is why ForUpdate is empty on this engine.
    void Begin() { Query("BEGIN IMMEDIATE", {}); }
    void Commit() { Query("COMMIT", {}); }

    static constexpr const char* Users = "Users";
    // Exact match on ?1; CheckName passes the name first and the id to skip as ?2.
    static constexpr const char* ByName = "radionaam = ?1";
    static std::string Mark(int n) { return "?" + std::to_string(n); }
    static constexpr const char* ForUpdate = "";
    static constexpr const char* Returning = " RETURNING id";
    static constexpr const char* Changes = "Wijzigingen";
    static constexpr const char* ChangeColumns = "WijzigingKolommen";

private:
    sqlite3* m_db = nullptr;
};
#endif

// Produces the quoted, comma-separated list, for example "\"voornaam\", \"achternaam\", ...
// \"zo\"".
std::string Columns()
{
    std::string names;
    for (const char* column : Written) {
        names += (names.empty() ? "" : ", ") + std::string("\"") + column + "\"";
    }
    return names;
}

// Local time to the second, followed by the zone offset as +hhmm or -hhmm.
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

// One change with its changed columns, as the tool's log keeps it.
void Log(Database& db, const std::string& id, const Value& radionaam, const char* action,
         const std::vector<std::array<Value, 3>>& columns)
{
    // getpwuid may return null, in which case the log records "?" as the user. The host buffer is
    // zeroed and one byte is held back, so the name stays terminated even if it is truncated.
    const passwd* user = getpwuid(getuid());
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The level column (niveau) is written as NULL. RETURNING nummer yields the key that each
    // column row points to, and at(0) throws if no row came back.
    const auto change = db.Query(std::string("INSERT INTO ") + Database::Changes
                                     + " (tijdstip, wie, computer, programma, gebruiker_id, radionaam, niveau, actie) "
                                       "VALUES ("
                                     + Database::Mark(1) + ", " + Database::Mark(2) + ", " + Database::Mark(3) + ", "
                                     + Database::Mark(4) + ", " + Database::Mark(5) + ", " + Database::Mark(6)
                                     + ", NULL, " + Database::Mark(7) + ") RETURNING nummer",
                                 {Now(), user ? user->pw_name : "?", host, "plain", id, radionaam, action});
    // Each entry is a column name, its old value and its new value; Add and Delete pass none.
    for (const auto& [column, old, now] : columns) {
        db.Query(std::string("INSERT INTO ") + Database::ChangeColumns + " (wijziging, kolom, oud, nieuw) VALUES ("
                     + Database::Mark(1) + ", " + Database::Mark(2) + ", " + Database::Mark(3) + ", "
                     + Database::Mark(4) + ")",
                 {change.at(0).at(0), column, old, now});
    }
}

// A radio name that no other user has: one query on its index.
void CheckName(Database& db, const Value& radionaam, const std::string& except)
{
    // Skipping the `except` id lets a user keep their own name. A NULL name compares equal to
    // nothing, so it never counts as taken.
    const auto other = db.Query(std::string("SELECT id FROM ") + Database::Users + " WHERE " + Database::ByName
                                    + " AND id <> " + Database::Mark(2) + " LIMIT 1",
                                {radionaam, except});
    if (!other.empty()) {
        Die("radio name taken");
    }
}

// SELECT * prints every column in table order under the same label, with NULL shown as an empty
// line.
int Show(Database& db, const std::string& id)
{
    const auto rows
        = db.Query(std::string("SELECT * FROM ") + Database::Users + " WHERE id = " + Database::Mark(1), {id});
    if (rows.empty()) {
        Die("no such user");
    }
    std::string text;
    for (const auto& value : rows[0]) {
        text += "Veld:            " + value.value_or("") + "\n";
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Reads the row, changes it as `change` says and writes it back with its log, in one transaction.
int Change(Database& db, const std::string& id, int column, const std::function<std::string(const Value&)>& change)
{
    // Order of steps: lock and read the row, unscramble the password, apply the change, check the
    // name, scramble again, write all twenty columns, log the change, then commit. The password is
    // scrambled again even when another column changed.
    const gb::Encryptie& scrambler = gb::SysteemEncryptie();
    db.Begin();
    const auto rows = db.Query("SELECT " + Columns() + " FROM " + Database::Users + " WHERE id = " + Database::Mark(1)
                                   + Database::ForUpdate,
                               {id});
    if (rows.empty()) {
        Die("no such user");
    }
    Row row = rows[0];
    std::string password = scrambler.Ontsleutel(row[PaswoordColumn].value_or(""));
    const Value old = row[column];
    // For a password job, `change` returns plain text. That text lands in `password`, and slot 11
    // is then overwritten with the scrambled form.
    if (column == PaswoordColumn) {
        password = change(old);
    } else {
        row[column] = change(old);
    }
    // Index 2 is the radio name. It is checked on every change, even when another column was
    // edited.
    CheckName(db, row[2], id);
    row[PaswoordColumn] = scrambler.Versleutel(password);
    std::string sets;
    std::vector<Value> values;
    // Builds "\"voornaam\" = ?1, ..., \"zo\" = ?20" (or $n on the server), with the id bound last
    // as parameter 21.
    for (std::size_t i = 0; i < Written.size(); ++i) {
        sets += (sets.empty() ? "" : ", ") + std::string("\"") + Written[i]
            + "\" = " + Database::Mark(static_cast<int>(i + 1));
        values.push_back(row[i]);
    }
    values.emplace_back(id);
    db.Query(std::string("UPDATE ") + Database::Users + " SET " + sets
                 + " WHERE id = " + Database::Mark(static_cast<int>(Written.size() + 1)),
             values);
    // A password change logs no old value and only the fixed text as the new one, so neither form
    // of the password reaches the log.
    const bool secret = column == PaswoordColumn;
    Log(db, id, row[2], "gewijzigd",
        {{Written[column], secret ? Value() : old, secret ? Value("paswoord gewijzigd") : row[column]}});
    db.Commit();
    std::printf("Gebruiker %s is bijgewerkt.\n", id.c_str());
    return 0;
}

// Reads one line without its newline; at end of input the result is empty.
std::string Line()
{
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// The name is fixed, so once a "Plain Nieuweling" row exists, every later add dies on the name
// check. "0" is the id that CheckName skips.
int Add(Database& db)
{
    const std::string password = Line();
    const Value name = std::string("Plain Nieuweling");
    db.Begin();
    CheckName(db, name, "0");
    // Values follow the order of Written: the password is scrambled, the level is "DJ-1", and each
    // of the seven days is 24 '0' hours with none granted.
    const std::vector<Value> values = {"Plain",
                                       "Nieuweling",
                                       name,
                                       "-",
                                       "-",
                                       "-",
                                       "-",
                                       "-",
                                       "-",
                                       "-",
                                       "-",
                                       gb::SysteemEncryptie().Versleutel(password),
                                       "DJ-1",
                                       std::string(24, '0'),
                                       std::string(24, '0'),
                                       std::string(24, '0'),
                                       std::string(24, '0'),
                                       std::string(24, '0'),
                                       std::string(24, '0'),
                                       std::string(24, '0')};
    std::string marks;
    for (std::size_t i = 0; i < values.size(); ++i) {
        marks += (marks.empty() ? "" : ", ") + Database::Mark(static_cast<int>(i + 1));
    }
    const auto added = db.Query(std::string("INSERT INTO ") + Database::Users + " (" + Columns() + ") VALUES (" + marks
                                    + ")" + Database::Returning,
                                values);
    // The new id comes from RETURNING id.
    const std::string id = added.at(0).at(0).value_or("");
    Log(db, id, name, "toegevoegd", {});
    db.Commit();
    std::printf("Gebruiker \"Plain Nieuweling\" toegevoegd met id %s.\n", id.c_str());
    return 0;
}

// The locked read makes a missing id fail before the DELETE and supplies the radio name for the
// log.
int Delete(Database& db, const std::string& id)
{
    db.Begin();
    const auto rows = db.Query("SELECT " + Columns() + " FROM " + Database::Users + " WHERE id = " + Database::Mark(1)
                                   + Database::ForUpdate,
                               {id});
    if (rows.empty()) {
        Die("no such user");
    }
    db.Query(std::string("DELETE FROM ") + Database::Users + " WHERE id = " + Database::Mark(1), {id});
    Log(db, id, rows[0][2], "verwijderd", {});
    db.Commit();
    std::printf("Gebruiker %s is verwijderd.\n", id.c_str());
    return 0;
}

} // namespace

// argv[1] is the target, argv[2] the job and argv[3] the id. A show or delete without an id looks
// up "" and dies with "no such user".
int main(int argc, char* argv[])
{
    if (argc < 3) {
        Die("usage: TARGET JOB [ARGUMENTS]");
    }
    Database db(argv[1]);
    const std::string job = argv[2];
    const std::string id = argc > 3 ? argv[3] : "";
    if (job == "show") {
        return Show(db, id);
    }
    // argv[4] is never read; set always writes column 5, "gemeente".
    if (job == "set" && argc == 6) {
        const std::string value = argv[5];
        return Change(db, id, 5, [&value](const Value&) { return value; });
    }
    if (job == "hours" && argc == 5) {
        // Example for "hours 7 on": a NULL Saturday becomes 24 '0', then positions 20 to 23 become
        // "1111", granting hours 20 through 23. A shorter stored value is padded with '0' and a
        // longer one is cut to 24.
        const std::string granted = std::string(argv[4]) == "on" ? "1111" : "0000";
        return Change(db, id, ZaColumn, [&granted](const Value& day) {
            std::string hours = day.value_or(std::string(24, '0'));
            hours.resize(24, '0');
            hours.replace(20, 4, granted);
            return hours;
        });
    }
    if (job == "passwd") {
        const std::string password = Line();
        return Change(db, id, PaswoordColumn, [&password](const Value&) { return password; });
    }
    if (job == "add") {
        return Add(db);
    }
    if (job == "delete") {
        return Delete(db, id);
    }
    // An unknown job, or set and hours with the wrong argument count, ends here.
    Die("unknown job " + job);
}
