#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The one door to the users database. Every statement of the program, the tool and the login library runs through
// a Connection and its Statements; the engine behind it is chosen when the connection is opened. The calls follow
// the life of a prepared statement: prepare, bind by index (1-based), step, read the columns (0-based), reset.
namespace gb::db {

enum class Engine
{
    SQLite, // the file users.mdb in the database folder
    PostgreSQL, // a database on a server, named by the file users.pg in the database folder
};

// What went wrong, without regard to the engine.
enum class Failure
{
    Busy, // another connection holds a lock past the wait
    ReadOnly, // the database or its folder may not be written
    Full, // the disk is full, or a table has no room for another row
    NotADatabase, // the file is no database
    Corrupt, // the database is damaged
    CantOpen, // the database cannot be opened
    Error, // the statement does not fit the database (a table or column missing, a syntax error)
    Other
};

// A failed call, with the engine's own words (English) in what(). Callers turn it into a Dutch sentence that
// names the database (users/database_error.h).
class Error : public std::runtime_error
{
public:
    Error(Failure failure, int code, const std::string& detail, const std::string& location = "",
          const std::string& cause = "")
        : std::runtime_error(location.empty() ? detail : location + ": " + detail)
        , m_failure(failure)
        , m_code(code)
        , m_location(location)
        , m_detail(detail)
        , m_cause(cause)
    { }
    Failure failure() const { return m_failure; }
    // Where the failure happened when that is no file: server "HOST:PORT", database "NAME"; else empty.
    const std::string& location() const { return m_location; }
    // The engine's own number of the failure (SQLite's primary result code).
    int code() const { return m_code; }
    // The engine's own words, without the location.
    const std::string& detail() const { return m_detail; }
    // What is wrong, as a Dutch phrase that says it on its own ("de server is niet bereikbaar"), for a fault of a
    // server's set-up or reach: the server down, the log-in refused, the database missing, no right on the table.
    // Empty for any other failure.
    const std::string& cause() const { return m_cause; }

private:
    Failure m_failure;
    int m_code;
    std::string m_location;
    std::string m_detail;
    std::string m_cause;
};

enum class OpenMode
{
    ReadOnly, // never writes, never makes a journal
    ReadWrite, // the database must exist
    Create // makes the file when it is not there
};

// A prepared statement. Text bound to it must stay in place until the statement has been stepped to its end or
// reset: the engine may keep a view of it rather than a copy.
class Statement
{
public:
    virtual ~Statement() = default;

    virtual void Bind(int index, std::int64_t number) = 0;
    virtual void Bind(int index, std::string_view text) = 0;
    // A temporary text would be gone before the statement runs.
    void Bind(int index, std::string&& text) = delete;
    virtual void BindNull(int index) = 0;
    // Runs the statement to its next row: true for a row, false when it is done. Throws Error.
    virtual bool Step() = 0;
    // Makes the statement ready to run again; the bound values stay.
    virtual void Reset() = 0;
    virtual void ClearBindings() = 0;

    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    // The value of a column of the current row as text (numbers as decimal digits); no value for Null. The view
    // lasts until the next Step or Reset.
    virtual std::optional<std::string_view> Text(int column) const = 0;
    virtual std::int64_t Int64(int column) const = 0;
    bool IsNull(int column) const { return !Text(column); }
};

class Connection
{
public:
    virtual ~Connection() = default;

    virtual Engine engine() const = 0;
    // The server and database (server "HOST:PORT", database "NAME"), or empty for a file.
    virtual std::string Location() const = 0;

    virtual std::unique_ptr<Statement> Prepare(std::string_view sql) = 0;
    // For a statement that is kept and run many times.
    virtual std::unique_ptr<Statement> PreparePersistent(std::string_view sql) = 0;
    // Runs one or more statements that return no rows.
    virtual void Execute(std::string_view sql) = 0;

    // A write transaction: takes the write lock at once (waiting as BusyTimeout or BusyDeadline says).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    // Never fails; does nothing outside a transaction.
    virtual void Rollback() noexcept = 0;

    // Rows changed by the last INSERT, UPDATE or DELETE.
    virtual std::int64_t Changes() const = 0;
    // The id given to the row of the last INSERT.
    virtual std::int64_t LastInsertId() const = 0;

    // How long each statement waits for another connection's lock before it fails as Busy.
    virtual void BusyTimeout(int milliseconds) = 0;
    // Until when the statements from now on wait in all for another connection's lock (one wait for an operation
    // of several statements).
    virtual void BusyDeadline(std::chrono::steady_clock::time_point deadline) = 0;

    // Keeps up to this many KiB of the database in memory, taken only as used (where the engine keeps its own
    // cache, it does nothing).
    virtual void CacheSize(int kib) = 0;

    // Makes the function `name`(needle, text...) known to this connection's statements: 1 when `contains(text,
    // needle)` holds for one of the texts (a Null text never does), else 0. An engine that runs no code of the
    // program (PostgreSQL) leaves it out: the statements say the same in its own SQL (sql::SearchCondition).
    virtual void DefineContains(const char* name, bool (*contains)(std::string_view text, std::string_view needle)) = 0;

    // The names of the columns of `table` in the table's order; empty when there is no such table.
    virtual std::vector<std::string> Columns(std::string_view table) = 0;
    // Drops the indexes of `table` (within the transaction) and returns the statements that make them again.
    virtual std::vector<std::string> DropIndexes(std::string_view table) = 0;
};

struct OpenOptions
{
    OpenMode mode = OpenMode::ReadWrite;
    // Failures carry SQLite's extended result codes in their detail.
    bool extendedCodes = true;
    // ReadOnly: a writer that died inside its commit leaves a hot journal, which a read-only connection may not roll
    // back, so that every read would fail until some program opened the file for writing. With this set, the
    // engine that keeps such journals (SQLite) first brings the committed state back, as any writer's open would,
    // through a connection that may write the file but runs nothing but a read (query_only refuses any change),
    // waiting up to `rollBackWait` milliseconds for a lock. Where this program may not write the file or its
    // folder, the reads fail as before (Failure::ReadOnly).
    bool rollBackDeadWriter = false;
    int rollBackWait = 0;
    // How long each statement waits for another connection's lock from the start, in milliseconds (0: as long as
    // the engine waits by default), as BusyTimeout would set it. A server takes it with the connection's settings,
    // without a round trip of its own.
    int lockTimeout = 0;
};

// Opens the SQLite database file `path`. Throws Error.
std::unique_ptr<Connection> OpenSQLite(const std::string& path, const OpenOptions& options);
// Connects to the PostgreSQL database that the libpq connection string `conninfo` names (the password, if any,
// from libpq's own service file, password file or a client certificate). Throws Error naming server and database.
std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo, const OpenOptions& options);

// Whether a libpq connection string holds a password; false too when it cannot be read.
bool HoldsPassword(const std::string& conninfo);
// Whether libpq can read `conninfo`; `why` says what is wrong when it cannot.
bool ValidConninfo(const std::string& conninfo, std::string& why);

// The name of the file in a database folder that points every program to a server.
inline constexpr const char* ServerFileName = "users.pg";

// Where the users database of a folder is: the server named by users.pg in the folder of `usersFile` (the path of
// users.mdb), or else the file `usersFile` itself.
struct Target
{
    Engine engine = Engine::SQLite;
    std::string file; // users.mdb
    std::string conninfo; // for PostgreSQL
    std::string serverFile; // users.pg, for PostgreSQL
};

// Reads users.pg beside `usersFile`, if there is one. Throws Error (CantOpen) when users.pg cannot be read, is
// no connection string, or holds a password.
Target Locate(const std::string& usersFile);
// Opens the database that Locate finds for `usersFile`.
std::unique_ptr<Connection> Open(const Target& target, const OpenOptions& options);

} // namespace gb::db
