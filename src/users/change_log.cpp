#include "change_log.h"

#include "components/encryptie.h"
#include "database_error.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

namespace gb {
namespace {

// The log lives in two tables of the users database, which the studio software does not read.
constexpr const char* CreateLogSql
    = "CREATE TABLE IF NOT EXISTS \"Wijzigingen\" ("
      "\"nummer\" INTEGER PRIMARY KEY AUTOINCREMENT, \"tijdstip\" TEXT NOT NULL, \"wie\" TEXT NOT NULL, "
      "\"computer\" TEXT NOT NULL, \"programma\" TEXT NOT NULL, \"gebruiker_id\" INTEGER, \"radionaam\" TEXT, "
      "\"niveau\" TEXT, \"actie\" TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS \"WijzigingKolommen\" ("
      "\"wijziging\" INTEGER NOT NULL REFERENCES \"Wijzigingen\" (\"nummer\"), \"kolom\" TEXT NOT NULL, "
      "\"oud\" TEXT, \"nieuw\" TEXT);"
      "CREATE INDEX IF NOT EXISTS \"WijzigingKolommen_wijziging\" ON \"WijzigingKolommen\" (\"wijziging\");";
constexpr const char* InsertChangeSql
    = "INSERT INTO \"Wijzigingen\" (\"tijdstip\", \"wie\", \"computer\", \"programma\", \"gebruiker_id\", "
      "\"radionaam\", \"niveau\", \"actie\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* InsertColumnSql
    = "INSERT INTO \"WijzigingKolommen\" (\"wijziging\", \"kolom\", \"oud\", \"nieuw\") VALUES (?, ?, ?, ?)";
constexpr const char* LogExistsSql
    = "SELECT 1 FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = 'Wijzigingen' COLLATE NOCASE";
constexpr const char* SelectChangesSql
    = "SELECT \"nummer\", \"tijdstip\", \"wie\", \"computer\", \"programma\", \"gebruiker_id\", \"radionaam\", "
      "\"niveau\", \"actie\" FROM \"Wijzigingen\" WHERE (?1 IS NULL OR \"gebruiker_id\" = ?1) AND (?2 IS NULL OR "
      "\"radionaam\" = ?2 COLLATE NOCASE) AND (?3 IS NULL OR substr(\"tijdstip\", 1, 10) >= ?3) AND (?4 IS NULL OR "
      "substr(\"tijdstip\", 1, 10) <= ?4) ORDER BY \"nummer\" DESC";
constexpr const char* SelectColumnsSql
    = "SELECT \"kolom\", \"oud\", \"nieuw\" FROM \"WijzigingKolommen\" WHERE \"wijziging\" = ? ORDER BY rowid";

constexpr const char* Logging = "het bijhouden van de wijziging";
constexpr const char* Reading = "het lezen van de wijzigingen";

struct Statement
{
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

[[noreturn]] void Fail(sqlite3* db, int code, const std::string& path, const char* doing)
{
    ThrowDatabaseError(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code), path, doing);
}

void Prepare(sqlite3* db, const char* sql, Statement& statement, const std::string& path, const char* doing)
{
    if (const int rc = sqlite3_prepare_v2(db, sql, -1, &statement.handle, nullptr); rc != SQLITE_OK) {
        Fail(db, rc, path, doing);
    }
}

int BindText(sqlite3_stmt* statement, int index, const FieldValue& value)
{
    return value ? sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT)
                 : sqlite3_bind_null(statement, index);
}

FieldValue ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) {
        return std::nullopt;
    }
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::string Quoted(const FieldValue& value)
{
    return value ? "\"" + *value + "\"" : std::string("(leeg)");
}

} // namespace

ChangeAuthor CurrentAuthor(const std::string& program)
{
    ChangeAuthor author {program, {}, {}};
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
        author.login = entry->pw_name;
    } else if (const char* user = std::getenv("USER")) {
        author.login = user;
    } else {
        author.login = std::to_string(getuid());
    }
    std::array<char, 256> host {};
    if (gethostname(host.data(), host.size() - 1) == 0) {
        author.host = host.data();
    }
    return author;
}

const char* ActionWord(ChangeAction action)
{
    switch (action) {
        case ChangeAction::Added:
            return "toegevoegd";
        case ChangeAction::Changed:
            return "gewijzigd";
        case ChangeAction::Deleted:
            return "verwijderd";
    }
    return "gewijzigd";
}

bool SameStoredPassword(const FieldValue& a, const FieldValue& b, const Encryptie* scrambler)
{
    if (a == b) {
        return true;
    }
    if (!a || !b || !scrambler) {
        return false;
    }
    try {
        std::string plainA = scrambler->Ontsleutel(*a);
        std::string plainB = scrambler->Ontsleutel(*b);
        const bool same = plainA == plainB;
        sodium_memzero(plainA.data(), plainA.size());
        sodium_memzero(plainB.data(), plainB.size());
        return same;
    } catch (const ScrambleError&) {
        return false;
    }
}

std::vector<ColumnChange> ChangedColumns(const std::vector<std::string>& columns, const std::vector<FieldValue>& old,
                                         const std::vector<FieldValue>& now, const Encryptie* scrambler)
{
    std::vector<ColumnChange> changes;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == "paswoord") {
            if (!SameStoredPassword(old[i], now[i], scrambler)) {
                changes.push_back({columns[i], std::nullopt, std::string(PasswordChanged)});
            }
        } else if (old[i] != now[i]) {
            changes.push_back({columns[i], old[i], now[i]});
        }
    }
    return changes;
}

std::string LocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::array<char, 40> text {};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp = text.data();
    // +0100 becomes +01:00, as ISO 8601 writes it in full.
    if (stamp.size() >= 5) {
        stamp.insert(stamp.size() - 2, ":");
    }
    return stamp;
}

ChangeLogWriter::ChangeLogWriter(sqlite3* db, std::string path, ChangeAuthor author)
    : m_db(db)
    , m_path(std::move(path))
    , m_author(std::move(author))
    , m_when(LocalTimestamp())
{ }

void ChangeLogWriter::Prepare()
{
    if (const int rc = sqlite3_exec(m_db, CreateLogSql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        Fail(rc);
    }
    if (const int rc = sqlite3_prepare_v2(m_db, InsertChangeSql, -1, &m_change, nullptr); rc != SQLITE_OK) {
        Fail(rc);
    }
    if (const int rc = sqlite3_prepare_v2(m_db, InsertColumnSql, -1, &m_column, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(m_change);
        m_change = nullptr;
        Fail(rc);
    }
}

ChangeLogWriter::~ChangeLogWriter()
{
    sqlite3_finalize(m_change);
    sqlite3_finalize(m_column);
}

void ChangeLogWriter::Fail(int code) const
{
    gb::Fail(m_db, code, m_path, Logging);
}

void ChangeLogWriter::Record(const ChangeEntry& entry)
{
    if (!m_change) {
        Prepare();
    }
    int rc = BindText(m_change, 1, m_when);
    const std::array<FieldValue, 3> who = {m_author.login, m_author.host, m_author.program};
    for (int i = 0; i < 3 && rc == SQLITE_OK; ++i) {
        rc = BindText(m_change, 2 + i, who[static_cast<std::size_t>(i)]);
    }
    if (rc == SQLITE_OK) {
        rc = entry.userId ? sqlite3_bind_int64(m_change, 5, *entry.userId) : sqlite3_bind_null(m_change, 5);
    }
    if (rc == SQLITE_OK) {
        rc = BindText(m_change, 6, entry.userId ? FieldValue(entry.radionaam) : std::nullopt);
    }
    if (rc == SQLITE_OK) {
        rc = BindText(m_change, 7, entry.level.empty() ? std::nullopt : FieldValue(entry.level));
    }
    if (rc == SQLITE_OK) {
        rc = BindText(m_change, 8, std::string(ActionWord(entry.action)));
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(m_change);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    sqlite3_reset(m_change);
    if (rc != SQLITE_OK) {
        Fail(rc);
    }
    const std::int64_t number = sqlite3_last_insert_rowid(m_db);
    for (const ColumnChange& changed : entry.columns) {
        rc = sqlite3_bind_int64(m_column, 1, number);
        if (rc == SQLITE_OK) {
            rc = BindText(m_column, 2, changed.column);
        }
        // Whatever a caller hands, a password column never carries a value into the log.
        const bool password = changed.column == "paswoord";
        if (rc == SQLITE_OK) {
            rc = BindText(m_column, 3, password ? std::nullopt : changed.old);
        }
        if (rc == SQLITE_OK) {
            rc = BindText(m_column, 4, password ? FieldValue(PasswordChanged) : changed.now);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(m_column);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_reset(m_column);
        if (rc != SQLITE_OK) {
            Fail(rc);
        }
    }
}

void RecordChange(sqlite3* db, const std::string& path, const ChangeAuthor& author, const ChangeEntry& entry)
{
    ChangeLogWriter(db, path, author).Record(entry);
}

std::vector<LoggedChange> ReadChangeLog(const std::string& path, const ChangeFilter& filter)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw DatabaseError(DatabaseError::Kind::FileMissing, "De database \"" + path + "\" bestaat niet.");
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    struct Closer
    {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer {db};
    if (rc != SQLITE_OK) {
        Fail(db, rc, path, Reading);
    }
    constexpr int BusyTimeoutMs = 8000;
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    std::vector<LoggedChange> changes;
    {
        Statement exists;
        Prepare(db, LogExistsSql, exists, path, Reading);
        rc = sqlite3_step(exists.handle);
        if (rc == SQLITE_DONE) {
            return changes;
        }
        if (rc != SQLITE_ROW) {
            Fail(db, rc, path, Reading);
        }
    }
    Statement select;
    Prepare(db, SelectChangesSql, select, path, Reading);
    rc = filter.userId ? sqlite3_bind_int64(select.handle, 1, *filter.userId) : sqlite3_bind_null(select.handle, 1);
    if (rc == SQLITE_OK) {
        rc = BindText(select.handle, 2, filter.radionaam);
    }
    if (rc == SQLITE_OK) {
        rc = BindText(select.handle, 3, filter.since);
    }
    if (rc == SQLITE_OK) {
        rc = BindText(select.handle, 4, filter.until);
    }
    if (rc != SQLITE_OK) {
        Fail(db, rc, path, Reading);
    }
    Statement columns;
    Prepare(db, SelectColumnsSql, columns, path, Reading);
    while ((rc = sqlite3_step(select.handle)) == SQLITE_ROW) {
        LoggedChange change;
        change.number = sqlite3_column_int64(select.handle, 0);
        change.when = ColumnText(select.handle, 1).value_or("");
        change.login = ColumnText(select.handle, 2).value_or("");
        change.host = ColumnText(select.handle, 3).value_or("");
        change.program = ColumnText(select.handle, 4).value_or("");
        if (sqlite3_column_type(select.handle, 5) != SQLITE_NULL) {
            change.userId = sqlite3_column_int64(select.handle, 5);
        }
        change.radionaam = ColumnText(select.handle, 6).value_or("");
        change.level = ColumnText(select.handle, 7).value_or("");
        change.action = ColumnText(select.handle, 8).value_or("");
        sqlite3_bind_int64(columns.handle, 1, change.number);
        int columnRc = SQLITE_OK;
        while ((columnRc = sqlite3_step(columns.handle)) == SQLITE_ROW) {
            change.columns.push_back({ColumnText(columns.handle, 0).value_or(""), ColumnText(columns.handle, 1),
                                      ColumnText(columns.handle, 2)});
        }
        sqlite3_reset(columns.handle);
        if (columnRc != SQLITE_DONE) {
            Fail(db, columnRc, path, Reading);
        }
        changes.push_back(std::move(change));
    }
    if (rc != SQLITE_DONE) {
        Fail(db, rc, path, Reading);
    }
    return changes;
}

std::string DescribeColumns(const std::vector<ColumnChange>& columns)
{
    std::string text;
    for (const ColumnChange& change : columns) {
        text += text.empty() ? "" : "; ";
        if (change.column == "paswoord") {
            text += PasswordChanged;
        } else {
            text += change.column + ": " + Quoted(change.old) + " -> " + Quoted(change.now);
        }
    }
    return text;
}

} // namespace gb
