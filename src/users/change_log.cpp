/*
 * Keeps a log of changes to user records in the database and reads it back. ChangeLogWriter stores
 * one change row per entry, holding time, login, host, program, user and action. It adds one row
 * per changed column, linked by the change row's insert id, and RecordChange does this once with a
 * fresh writer. ChangedColumns and SameStoredPassword decide which columns differ, and password
 * columns never carry values, either into the log or into DescribeColumns. ReadChangeLog opens the
 * database read-only and returns the filtered changes with their columns, or nothing when no log
 * table exists.
 */
#include "change_log.h"

#include "components/encryptie.h"
#include "database_error.h"
#include "db/database.h"
#include "db/log_sql.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

namespace gb {
namespace {

constexpr const char* Logging = "het bijhouden van de wijziging";
constexpr const char* Reading = "het lezen van de wijzigingen";

void BindText(db::Statement& statement, int index, const FieldValue& value)
{
    // The statement is bound to a view of the optional's text, so the FieldValue must live until
    // the statement has stepped; an empty optional binds SQL NULL.
    if (value) {
        statement.Bind(index, std::string_view(*value));
    } else {
        statement.BindNull(index);
    }
}
// A plain text would become a temporary FieldValue, gone before the statement runs: bind it as a view.
void BindText(db::Statement& statement, int index, const std::string& value) = delete;

FieldValue ColumnText(const db::Statement& statement, int column)
{
    const auto text = statement.Text(column);
    // A NULL column gives an empty optional, kept apart from an empty text.
    return text ? FieldValue(std::string(*text)) : std::nullopt;
}

std::string Quoted(const FieldValue& value)
{
    // An absent value prints as "(leeg)" and a present one in double quotes, so an empty text
    // shows as "".
    return value ? "\"" + *value + "\"" : std::string("(leeg)");
}

} // namespace

ChangeAuthor CurrentAuthor(const std::string& program)
{
    ChangeAuthor author {program, {}, {}};
    // The login comes from the password database for the real user id, then from $USER, and as a
    // last resort is the numeric user id.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
        author.login = entry->pw_name;
    } else if (const char* user = std::getenv("USER")) {
        author.login = user;
    } else {
        author.login = std::to_string(getuid());
    }
    std::array<char, 256> host {};
    // One byte is held back so the zero-filled buffer stays terminated even when the name is cut
    // short; if the call fails, the host stays empty.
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
    // Reached only for a value outside the enum's named ones.
    return "gewijzigd";
}

bool SameStoredPassword(const FieldValue& a, const FieldValue& b, const Encryptie* scrambler)
{
    // Identical stored texts count as the same, including both being absent. Otherwise a missing
    // side or a missing scrambler counts as changed, since only decrypting could show two
    // different stored texts to hold one password.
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
        // The decrypted passwords are wiped before their strings are freed.
        sodium_memzero(plainA.data(), plainA.size());
        sodium_memzero(plainB.data(), plainB.size());
        return same;
    } catch (const ScrambleError&) {
        // A stored value that fails to decrypt counts as changed.
        return false;
    }
}

std::vector<ColumnChange> ChangedColumns(const std::vector<std::string>& columns, const std::vector<FieldValue>& old,
                                         const std::vector<FieldValue>& now, const Encryptie* scrambler)
{
    std::vector<ColumnChange> changes;
    // old and now are read at the same index as columns, so both must be at least as long as
    // columns.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == "paswoord") {
            if (!SameStoredPassword(old[i], now[i], scrambler)) {
                // A password change records no old value and the fixed PasswordChanged text, never
                // the password itself.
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
    // %z gives the offset as +hhmm, so the stamp ends in four digits that the insert below splits.
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp = text.data();
    // +0100 becomes +01:00, as ISO 8601 writes it in full.
    if (stamp.size() >= 5) {
        // Guards against a stamp too short to split.
        stamp.insert(stamp.size() - 2, ":");
    }
    return stamp;
}

// The timestamp is taken once, at construction, so every entry recorded by one writer carries the
// same time.
ChangeLogWriter::ChangeLogWriter(db::Connection& db, std::string path, ChangeAuthor author)
    : m_db(db)
    , m_path(std::move(path))
    , m_author(std::move(author))
    , m_when(LocalTimestamp())
{ }

ChangeLogWriter::~ChangeLogWriter() = default;

void ChangeLogWriter::Prepare()
{
    // The log tables are set up before the inserts are prepared, because the inserts need them to
    // exist.
    m_db.Execute(db::sql::CreateLog(m_db.engine()));
    m_change = m_db.Prepare(db::sql::InsertChange(m_db.engine()));
    m_column = m_db.Prepare(db::sql::InsertChangeColumn(m_db.engine()));
}

void ChangeLogWriter::Record(const ChangeEntry& entry)
{
    try {
        // The statements are prepared on the first Record and reused afterwards; m_change stays
        // null until then.
        if (!m_change) {
            Prepare();
        }
        // The bound texts stay in place until each statement has run and been reset.
        const std::array<FieldValue, 4> who = {m_when, m_author.login, m_author.host, m_author.program};
        for (std::size_t i = 0; i < who.size(); ++i) {
            BindText(*m_change, static_cast<int>(i + 1), who[i]);
        }
        if (entry.userId) {
            m_change->Bind(5, *entry.userId);
        } else {
            m_change->BindNull(5);
        }
        // The user's name is stored only together with a user id, and an empty level is stored as
        // NULL.
        const FieldValue radionaam = entry.userId ? FieldValue(entry.radionaam) : std::nullopt;
        const FieldValue level = entry.level.empty() ? std::nullopt : FieldValue(entry.level);
        const FieldValue action = std::string(ActionWord(entry.action));
        BindText(*m_change, 6, radionaam);
        BindText(*m_change, 7, level);
        BindText(*m_change, 8, action);
        m_change->Step();
        m_change->Reset();
        // The new change row's id links each column row below to it. It is read right after the
        // step, before any other insert on the connection.
        const std::int64_t number = m_db.LastInsertId();
        for (const ColumnChange& changed : entry.columns) {
            // Whatever a caller hands, a password column never carries a value into the log.
            const bool password = changed.column == "paswoord";
            const FieldValue old = password ? std::nullopt : changed.old;
            const FieldValue now = password ? FieldValue(PasswordChanged) : changed.now;
            m_column->Bind(1, number);
            m_column->Bind(2, std::string_view(changed.column));
            BindText(*m_column, 3, old);
            BindText(*m_column, 4, now);
            m_column->Step();
            m_column->Reset();
        }
    } catch (const db::Error& error) {
        // Both statements are reset so a later Record can bind them again; the error is then
        // rethrown as a database error naming the file and the logging step.
        if (m_change) {
            m_change->Reset();
        }
        if (m_column) {
            m_column->Reset();
        }
        ThrowDatabaseError(error, m_path, Logging);
    }
}

void RecordChange(db::Connection& db, const std::string& path, const ChangeAuthor& author, const ChangeEntry& entry)
{
    // Each call builds a new writer and so prepares its statements anew; a kept ChangeLogWriter
    // reuses them across entries.
    ChangeLogWriter(db, path, author).Record(entry);
}

std::vector<LoggedChange> ReadChangeLog(const std::string& path, const ChangeFilter& filter)
{
    db::Target target;
    try {
        target = db::Locate(path);
    } catch (const db::Error& error) {
        ThrowDatabaseError(error, path, Reading);
    }
    std::error_code error;
    // For an SQLite target, a missing file gets its own FileMissing error instead of a failure to
    // open.
    if (target.engine == db::Engine::SQLite && !std::filesystem::is_regular_file(path, error)) {
        throw DatabaseError(DatabaseError::Kind::FileMissing, "De database \"" + path + "\" bestaat niet.");
    }
    std::vector<LoggedChange> changes;
    try {
        const auto db = db::Open(target, {.mode = db::OpenMode::ReadOnly});
        constexpr int BusyTimeoutMs = 8000;
        db->BusyTimeout(BusyTimeoutMs);
        // A database without the log table has logged nothing yet, so the list is empty.
        if (db->Columns("Wijzigingen").empty()) {
            return changes;
        }
        const auto select = db->Prepare(db::sql::SelectChanges(db->engine()));
        // Each filter part without a value is bound as NULL.
        if (filter.userId) {
            select->Bind(1, *filter.userId);
        } else {
            select->BindNull(1);
        }
        BindText(*select, 2, filter.radionaam);
        BindText(*select, 3, filter.since);
        BindText(*select, 4, filter.until);
        const auto columns = db->Prepare(db::sql::SelectChangeColumns(db->engine()));
        // The column query is bound to each change's number, run to its end and reset, so it
        // serves every change row in turn.
        while (select->Step()) {
            LoggedChange change;
            change.number = select->Int64(0);
            change.when = ColumnText(*select, 1).value_or("");
            change.login = ColumnText(*select, 2).value_or("");
            change.host = ColumnText(*select, 3).value_or("");
            change.program = ColumnText(*select, 4).value_or("");
            if (!select->IsNull(5)) {
                change.userId = select->Int64(5);
            }
            change.radionaam = ColumnText(*select, 6).value_or("");
            change.level = ColumnText(*select, 7).value_or("");
            change.action = ColumnText(*select, 8).value_or("");
            columns->Bind(1, change.number);
            while (columns->Step()) {
                change.columns.push_back(
                    {ColumnText(*columns, 0).value_or(""), ColumnText(*columns, 1), ColumnText(*columns, 2)});
            }
            columns->Reset();
            changes.push_back(std::move(change));
        }
    } catch (const db::Error& failed) {
        ThrowDatabaseError(failed, path, Reading);
    }
    return changes;
}

std::string DescribeColumns(const std::vector<ColumnChange>& columns)
{
    std::string text;
    for (const ColumnChange& change : columns) {
        // Entries are joined by "; ". Example: level from "1" to "2" and email from absent to "x"
        // give: level: "1" -> "2"; email: (leeg) -> "x".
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
