/*
 * Implements the SQLite side of the database interface. OpenSQLite opens a file into an
 * SQLiteConnection, which owns the sqlite3 handle and hands out SQLiteStatement objects, each
 * owning one prepared statement. Every failing SQLite call goes through Throw, which turns the
 * result code into a Failure through FailureOf and adds SQLite's message. The connection can also
 * install waiting on locks, either as a timeout or up to a deadline, and register a variadic
 * search function whose test the caller supplies. A read-only open can first let a separate
 * read-write connection roll back a journal left by a dead writer, and then opens once more.
 */
#include "database.h"
#include "users_sql.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace gb::db {
namespace {

Failure FailureOf(int code)
{
    // Masking with 0xFF reduces an extended result code to its primary code. So
    // SQLITE_READONLY_ROLLBACK (SQLITE_READONLY | 3<<8) maps to ReadOnly, and every SQLITE_BUSY_*
    // variant maps to Busy.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Failure::Busy;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return Failure::ReadOnly;
        case SQLITE_FULL:
            return Failure::Full;
        case SQLITE_NOTADB:
            return Failure::NotADatabase;
        case SQLITE_CORRUPT:
            return Failure::Corrupt;
        case SQLITE_CANTOPEN:
            return Failure::CantOpen;
        case SQLITE_ERROR:
            return Failure::Error;
        default:
            return Failure::Other;
    }
}

[[noreturn]] void Throw(sqlite3* db, int code)
{
    // With a connection, the message is that connection's latest error, so Throw must run before
    // anything else uses the connection. Without a connection, it is SQLite's generic text for the
    // code.
    throw Error(FailureOf(code), code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

using ContainsTest = bool (*)(std::string_view text, std::string_view needle);

// name(needle, text...): 1 when the test holds for the needle in one of the texts.
void Contains(sqlite3_context* context, int count, sqlite3_value** values)
{
    // The user data is the heap-held ContainsTest registered by DefineContains; SQLite hands that
    // pointer back on every call.
    const auto test = *static_cast<ContainsTest*>(sqlite3_user_data(context));
    const auto viewOf = [](sqlite3_value* value) -> std::optional<std::string_view> {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (!text) {
            return std::nullopt;
        }
        // sqlite3_value_text is read before sqlite3_value_bytes, so the byte count belongs to the
        // UTF-8 text just produced.
        return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    };
    // A Null needle is searched for as an empty string, and Null texts are skipped. With no text
    // arguments at all, the result is 0.
    const std::string_view needle = viewOf(values[0]).value_or("");
    for (int i = 1; i < count; ++i) {
        // Stops at the first text that passes: name('b', NULL, 'abc', 'xyz') gives 1 as soon as
        // the test holds on 'abc'.
        if (const auto text = viewOf(values[i]); text && test(*text, needle)) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// Owns one prepared statement and finalizes it on destruction. The sqlite3 handle is only
// borrowed, for error messages.
class SQLiteStatement final : public Statement
{
public:
    SQLiteStatement(sqlite3* db, sqlite3_stmt* statement)
        : m_db(db)
        , m_statement(statement)
    { }
    ~SQLiteStatement() override { sqlite3_finalize(m_statement); }
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    void Bind(int index, std::int64_t number) override { Check(sqlite3_bind_int64(m_statement, index, number)); }
    void Bind(int index, std::string_view text) override
    {
        // With SQLITE_STATIC, SQLite does not copy the bytes. The caller's text must stay alive
        // and unchanged until that parameter is bound again, the bindings are cleared or the
        // statement is destroyed.
        Check(sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(m_statement, index)); }

    bool Step() override
    {
        // SQLITE_ROW means a row is ready to read and SQLITE_DONE means the statement has
        // finished; every other code is thrown as an Error.
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            Throw(m_db, rc);
        }
        return false;
    }
    // sqlite3_reset only repeats the code of the last failed step, which Step has already thrown,
    // so it is ignored here. Bindings survive a reset; ClearBindings sets them all to Null.
    void Reset() override { sqlite3_reset(m_statement); }
    void ClearBindings() override { sqlite3_clear_bindings(m_statement); }

    int ColumnCount() const override { return sqlite3_column_count(m_statement); }
    std::string ColumnName(int column) const override { return sqlite3_column_name(m_statement, column); }
    std::optional<std::string_view> Text(int column) const override
    {
        // The text is fetched before the byte count, so the count matches the text. The view
        // points into SQLite's buffer and is valid only until the next Step, Reset or conversion
        // of this column.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        if (!text) {
            return std::nullopt;
        }
        return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    }
    std::int64_t Int64(int column) const override { return sqlite3_column_int64(m_statement, column); }

private:
    void Check(int rc) const
    {
        if (rc != SQLITE_OK) {
            Throw(m_db, rc);
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
};

// Owns the sqlite3 handle. sqlite3_close_v2 defers the real close until every statement made from
// it is finalized, so a statement destroyed after the connection still finalizes against a live
// handle.
class SQLiteConnection final : public Connection
{
public:
    explicit SQLiteConnection(sqlite3* db)
        : m_db(db)
    { }
    ~SQLiteConnection() override { sqlite3_close_v2(m_db); }
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    Engine engine() const override { return Engine::SQLite; }
    std::string Location() const override { return {}; }

    std::unique_ptr<Statement> Prepare(std::string_view sql) override { return Make(sql, 0); }
    std::unique_ptr<Statement> PreparePersistent(std::string_view sql) override
    {
        return Make(sql, SQLITE_PREPARE_PERSISTENT);
    }

    void Execute(std::string_view sql) override
    {
        const std::string text(sql);
        if (const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            Throw(m_db, rc);
        }
    }

    // IMMEDIATE takes the write lock when the transaction begins. A second writer therefore waits
    // or fails at Begin, not at its first write.
    void Begin() override { Execute("BEGIN IMMEDIATE"); }
    void Commit() override { Execute("COMMIT"); }
    void Rollback() noexcept override
    {
        // Rolls back only while a transaction is open (autocommit off). Otherwise it does nothing,
        // and any error of the ROLLBACK is dropped.
        if (!sqlite3_get_autocommit(m_db)) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    std::int64_t Changes() const override { return sqlite3_changes64(m_db); }
    std::int64_t LastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }

    // A busy timeout and the handler of BusyDeadline replace each other in SQLite, so the one set
    // last decides how a lock is waited for.
    void BusyTimeout(int milliseconds) override { sqlite3_busy_timeout(m_db, milliseconds); }
    void BusyDeadline(std::chrono::steady_clock::time_point deadline) override
    {
        m_deadline = deadline;
        sqlite3_busy_handler(m_db, &SQLiteConnection::WaitForLock, this);
    }

    void CacheSize(int kib) override { Execute("PRAGMA cache_size = -" + std::to_string(kib)); }

    void DefineContains(const char* name, ContainsTest contains) override
    {
        // SQLite keeps only a void*, so the function pointer is copied to the heap. The destroy
        // callback frees it when the function is redefined or the connection closes.
        auto* test = new ContainsTest(contains);
        // Arity -1 accepts any number of arguments. DETERMINISTIC tells SQLite that equal
        // arguments always give equal results.
        const int rc
            = sqlite3_create_function_v2(m_db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, test, &Contains, nullptr,
                                         nullptr, [](void* held) { delete static_cast<ContainsTest*>(held); });
        if (rc != SQLITE_OK) {
            Throw(m_db, rc);
        }
    }

    std::vector<std::string> Columns(std::string_view table) override
    {
        const auto info = Prepare("PRAGMA table_info(" + sql::Quoted(table) + ")");
        std::vector<std::string> names;
        while (info->Step()) {
            names.emplace_back(info->Text(1).value_or(""));
        }
        return names;
    }

    std::vector<std::string> DropIndexes(std::string_view table) override
    {
        // Indexes with Null sql are the ones SQLite makes itself for PRIMARY KEY and UNIQUE; they
        // cannot be dropped, so only CREATE INDEX indexes are listed. The table name matches
        // without regard to ASCII case.
        const auto list = Prepare("SELECT \"name\", \"sql\" FROM \"sqlite_master\" WHERE \"type\" = 'index' AND "
                                  "\"tbl_name\" = ? COLLATE NOCASE AND \"sql\" IS NOT NULL");
        list->Bind(1, table);
        std::vector<std::pair<std::string, std::string>> indexes;
        while (list->Step()) {
            indexes.emplace_back(list->Text(0).value_or(""), list->Text(1).value_or(""));
        }
        // Every row is read before the first DROP, so the schema does not change while the query
        // on sqlite_master is stepped. The CREATE statements are returned so the caller can make
        // the indexes again.
        std::vector<std::string> statements;
        for (const auto& [name, sql] : indexes) {
            Execute("DROP INDEX " + sql::Quoted(name));
            statements.push_back(sql);
        }
        return statements;
    }

private:
    std::unique_ptr<Statement> Make(std::string_view sql, unsigned flags)
    {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement in sql is prepared and the rest is ignored, so a script of
        // several statements must go through Execute.
        const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), flags, &statement, nullptr);
        if (rc != SQLITE_OK) {
            Throw(m_db, rc);
        }
        return std::make_unique<SQLiteStatement>(m_db, statement);
    }

    // Waits in short steps until the deadline has passed.
    static int WaitForLock(void* connection, int)
    {
        // Returning 0 makes the waiting call fail with SQLITE_BUSY; returning 1 makes SQLite try
        // the lock again. The sleep never outlasts the deadline: with 3 ms left, it sleeps 3 ms,
        // not 5.
        const auto deadline = static_cast<const SQLiteConnection*>(connection)->m_deadline;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(5), deadline - now));
        return 1;
    }

    sqlite3* m_db;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace

namespace {

// Reads the first page (the schema), which is where SQLite looks for a hot journal; returns the extended result code.
int Probe(sqlite3* db)
{
    // Extended codes must be on, or the case that needs a rollback would come back as plain
    // SQLITE_READONLY instead of SQLITE_READONLY_ROLLBACK.
    sqlite3_extended_result_codes(db, 1);
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

// Lets SQLite roll a dead writer's journal back through a connection that may write the file but runs nothing but
// a read: the rollback restores the last committed state and removes the journal; no row is changed. True when the
// journal is gone.
bool RollBackDeadWriter(const std::string& path, int wait)
{
    sqlite3* writer = nullptr;
    // READWRITE without CREATE, so a missing file is not created.
    bool done = sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_busy_timeout(writer, wait);
        // query_only makes any statement that would write fail, so the only write is SQLite's own
        // rollback of the journal during the read.
        done = sqlite3_exec(writer, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_exec(writer, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Also reached when the open failed, since SQLite may still return a handle then. Closing a
    // null handle does nothing.
    sqlite3_close(writer);
    return done;
}

} // namespace

std::unique_ptr<Connection> OpenSQLite(const std::string& path, const OpenOptions& options)
{
    // Any mode other than ReadOnly and Create opens an existing file for reading and writing.
    int flags = SQLITE_OPEN_READWRITE;
    if (options.mode == OpenMode::ReadOnly) {
        flags = SQLITE_OPEN_READONLY;
    } else if (options.mode == OpenMode::Create) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open still hands out a connection.
        const Error error(FailureOf(rc), rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw error;
    }
    // Evaluated left to right: the probe runs only for a read-only open that asks for it, and the
    // rollback only when the probe reports a journal a read-only connection cannot roll back.
    if (options.mode == OpenMode::ReadOnly && options.rollBackDeadWriter && Probe(db) == SQLITE_READONLY_ROLLBACK
        && RollBackDeadWriter(path, options.rollBackWait)) {
        sqlite3_close_v2(db);
        db = nullptr;
        OpenOptions again = options;
        again.rollBackDeadWriter = false;
        // Clearing rollBackDeadWriter limits this to one retry; the second open takes the file in
        // whatever state it is.
        return OpenSQLite(path, again);
    }
    auto connection = std::make_unique<SQLiteConnection>(db);
    // Probe may have turned extended codes on; this sets them to what the caller asked for.
    sqlite3_extended_result_codes(db, options.extendedCodes ? 1 : 0);
    if (options.lockTimeout > 0) {
        connection->BusyTimeout(options.lockTimeout);
    }
    return connection;
}

} // namespace gb::db
