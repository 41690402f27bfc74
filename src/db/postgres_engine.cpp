#include "database.h"
#include "users_sql.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>
#include <utility>

namespace gb::db {
namespace {

Failure FailureOfState(std::string_view state)
{
    if (state == "55P03" || state == "57014" || state == "40P01" || state == "40001") {
        return Failure::Busy; // a lock not granted within lock_timeout or statement_timeout, a deadlock
    }
    if (state == "42501" || state == "25006") {
        return Failure::ReadOnly; // no right on the table, a read-only transaction
    }
    if (state == "53100" || state == "2200H") {
        return Failure::Full; // the disk, or the ids: the sequence has given its highest value
    }
    if (state == "53100") {
        return Failure::Full;
    }
    if (state.starts_with("42")) {
        return Failure::Error; // a missing table or column, a syntax error
    }
    if (state.starts_with("08") || state.starts_with("28") || state == "3D000" || state.starts_with("57P")) {
        return Failure::CantOpen; // no connection, refused, no such database, the server shutting down
    }
    return Failure::Other;
}

// What a server's fault means, in Dutch, by the server's SQLSTATE; empty for a fault of another kind.
std::string CauseOfState(std::string_view state)
{
    if (state == "28P01" || state == "28000") {
        return "de server weigert de aanmelding (verkeerd paswoord, of deze gebruiker mag zich niet aanmelden)";
    }
    if (state == "3D000") {
        return "de database bestaat niet op de server";
    }
    if (state == "42501") {
        return "de gebruiker waarmee aangemeld is heeft geen recht op de gebruikerstabel of de database";
    }
    if (state == "53300") {
        return "de server aanvaardt geen verbindingen meer (te veel verbindingen)";
    }
    if (state.starts_with("57P")) {
        return "de server start op of stopt";
    }
    return {};
}

constexpr const char* Unreachable = "de server is niet bereikbaar (staat hij aan, en klopt het adres?)";

std::string Trimmed(const char* text)
{
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Rewrites the placeholders ? and ?N of a statement as $N, outside quoted text and names.
std::string Placeholders(std::string_view sql, int& count)
{
    std::string out;
    out.reserve(sql.size() + 16);
    char quote = 0;
    int next = 0;
    count = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        std::size_t end = i + 1;
        while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') {
            ++end;
        }
        int number = ++next;
        if (end > i + 1) {
            std::from_chars(sql.data() + i + 1, sql.data() + end, number);
            next = number;
        }
        count = std::max(count, number);
        out += "$" + std::to_string(number);
        i = end - 1;
    }
    return out;
}

class PostgresConnection;

class PostgresStatement final : public Statement
{
public:
    PostgresStatement(PostgresConnection& connection, std::string name, std::string text, int parameters,
                      std::uint64_t generation)
        : m_connection(connection)
        , m_name(std::move(name))
        , m_text(std::move(text))
        , m_values(static_cast<std::size_t>(parameters))
        , m_generation(generation)
    { }
    ~PostgresStatement() override;
    PostgresStatement(const PostgresStatement&) = delete;
    PostgresStatement& operator=(const PostgresStatement&) = delete;

    void Bind(int index, std::int64_t number) override { Value(index) = std::to_string(number); }
    void Bind(int index, std::string_view text) override { Value(index) = std::string(text); }
    void BindNull(int index) override { Value(index).reset(); }

    bool Step() override;
    void Reset() override
    {
        m_result.reset();
        m_row = -1;
    }
    void ClearBindings() override { std::ranges::fill(m_values, std::nullopt); }

    int ColumnCount() const override
    {
        Describe();
        return PQnfields(m_shape);
    }
    std::string ColumnName(int column) const override
    {
        Describe();
        return PQfname(m_shape, column);
    }
    std::optional<std::string_view> Text(int column) const override
    {
        if (!m_result || m_row < 0 || PQgetisnull(m_result.get(), m_row, column)) {
            return std::nullopt;
        }
        return std::string_view(PQgetvalue(m_result.get(), m_row, column),
                                static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, column)));
    }
    std::int64_t Int64(int column) const override
    {
        const auto text = Text(column);
        std::int64_t value = 0;
        if (text) {
            if (*text == "t") {
                return 1;
            }
            std::from_chars(text->data(), text->data() + text->size(), value);
        }
        return value;
    }

private:
    std::optional<std::string>& Value(int index)
    {
        if (index < 1 || index > static_cast<int>(m_values.size())) {
            throw Error(Failure::Other, 0, "column index out of range");
        }
        return m_values[static_cast<std::size_t>(index - 1)];
    }
    void Describe() const;
    // Prepares the statement again on a connection that was made anew (which forgot it); a failed result when
    // that fails, else null. A statement without a name is not kept on the server: it is sent whole each run.
    PGresult* PrepareAgain() const;

    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
    PostgresConnection& m_connection;
    std::string m_name;
    std::string m_text;
    std::vector<std::optional<std::string>> m_values;
    mutable std::uint64_t m_generation;
    Result m_result {nullptr, &PQclear};
    int m_row = -1;
    mutable PGresult* m_shape = nullptr; // the description of the columns, asked for once
    mutable Result m_shapeHolder {nullptr, &PQclear};
};

class PostgresConnection final : public Connection
{
public:
    explicit PostgresConnection(PGconn* connection)
        : m_pg(connection)
    { }
    ~PostgresConnection() override { PQfinish(m_pg); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Engine engine() const override { return Engine::PostgreSQL; }
    std::string Location() const override { return Where(m_pg); }

    // A statement run a few times is sent whole with its values each time (one round trip per run, none to
    // prepare it or to release it); one that is kept and run many times is prepared once on the server.
    std::unique_ptr<Statement> Prepare(std::string_view sql) override
    {
        int parameters = 0;
        std::string text = Placeholders(sql, parameters);
        return std::make_unique<PostgresStatement>(*this, std::string(), std::move(text), parameters, m_generation);
    }
    std::unique_ptr<Statement> PreparePersistent(std::string_view sql) override
    {
        int parameters = 0;
        const std::string text = Placeholders(sql, parameters);
        const std::string name = "gb" + std::to_string(++m_statements);
        Check(Run([&] { return PQprepare(m_pg, name.c_str(), text.c_str(), parameters, nullptr); }));
        return std::make_unique<PostgresStatement>(*this, name, text, parameters, m_generation);
    }

    void Execute(std::string_view sql) override
    {
        const std::string text(sql);
        Check(Run([&] { return PQexec(m_pg, text.c_str()); }));
    }

    // Runs a libpq call. A connection that was lost is made again first; one lost during a call outside a
    // transaction is made again and the call run once more, so that a server that restarted between two
    // operations costs nothing. Within a transaction the failure stands: the transaction is gone.
    template<class Call> PGresult* Run(const Call& call)
    {
        Ready();
        const bool idle = PQtransactionStatus(m_pg) == PQTRANS_IDLE;
        PGresult* result = call();
        if (idle && PQstatus(m_pg) == CONNECTION_BAD) {
            PQclear(result);
            Ready();
            result = PQstatus(m_pg) == CONNECTION_OK ? call() : nullptr;
        }
        return result;
    }

    // Makes a lost connection again. The session's settings come with the connection's parameters; only a lock
    // wait changed since is set again.
    void Ready()
    {
        if (PQstatus(m_pg) != CONNECTION_BAD) {
            return;
        }
        PQreset(m_pg);
        ++m_generation;
        if (PQstatus(m_pg) == CONNECTION_OK && m_lockTimeout != m_startLockTimeout) {
            PQclear(PQexec(m_pg, ("SET lock_timeout = " + std::to_string(m_lockTimeout)).c_str()));
        }
    }
    std::uint64_t Generation() const { return m_generation; }
    // The lock wait that the connection's parameters set.
    void StartLockTimeout(int milliseconds)
    {
        m_startLockTimeout = milliseconds;
        m_lockTimeout = milliseconds;
    }

    // Every writer of the program, the tool and the import begins its transactions here, so the lock below makes
    // them take turns as SQLite's write lock does: a check that reads (a radio name not yet taken) stays true
    // until the write that relies on it commits. The lock is the server's, held until the transaction ends and
    // waited for within lock_timeout; the studio software's own updates of its login counters do not take it and
    // are never held up by it.
    void Begin() override
    {
        Execute("BEGIN");
        try {
            Execute("SELECT pg_advisory_xact_lock(hashtext('gebruikersbeheer schrijvers'))");
        } catch (...) {
            Rollback();
            throw;
        }
    }
    void Commit() override { Execute("COMMIT"); }
    void Rollback() noexcept override
    {
        if (PQtransactionStatus(m_pg) != PQTRANS_IDLE) {
            PQclear(PQexec(m_pg, "ROLLBACK"));
        }
    }

    std::int64_t Changes() const override { return m_changes; }
    std::int64_t LastInsertId() const override
    {
        Result result(PQexec(m_pg, "SELECT lastval()"), &PQclear);
        const_cast<PostgresConnection*>(this)->Check(result.get(), false);
        std::int64_t id = 0;
        const char* text = PQgetvalue(result.get(), 0, 0);
        std::from_chars(text, text + std::char_traits<char>::length(text), id);
        return id;
    }

    // The server waits for a lock no longer than lock_timeout: no loop of ours.
    void BusyTimeout(int milliseconds) override { LockTimeout(milliseconds); }
    void BusyDeadline(std::chrono::steady_clock::time_point deadline) override
    {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        LockTimeout(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, left.count())));
    }

    void CacheSize(int) override { }
    void DefineContains(const char*, bool (*)(std::string_view, std::string_view)) override { }

    std::vector<std::string> Columns(std::string_view table) override
    {
        const auto query = Prepare("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                   "current_schema() AND table_name = lower(?) ORDER BY ordinal_position");
        query->Bind(1, table);
        std::vector<std::string> names;
        while (query->Step()) {
            names.emplace_back(query->Text(0).value_or(""));
        }
        if (names.empty()) {
            // The columns of a table that this role may not read are not shown: let the server say so.
            const auto exists = Prepare("SELECT to_regclass(lower(?)) IS NOT NULL");
            exists->Bind(1, table);
            if (exists->Step() && exists->Int64(0) == 1) {
                std::string name(table);
                std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
                Prepare("SELECT * FROM " + sql::Quoted(name) + " WHERE false")->Step();
            }
        }
        return names;
    }

    std::vector<std::string> DropIndexes(std::string_view table) override
    {
        const auto list = Prepare("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                                  "AND tablename = lower(?) AND indexname NOT LIKE '%_pkey'");
        list->Bind(1, table);
        std::vector<std::pair<std::string, std::string>> indexes;
        while (list->Step()) {
            indexes.emplace_back(list->Text(0).value_or(""), list->Text(1).value_or(""));
        }
        std::vector<std::string> statements;
        for (const auto& [name, definition] : indexes) {
            Execute("DROP INDEX " + sql::Quoted(name));
            statements.push_back(definition);
        }
        return statements;
    }

    PGconn* Handle() const { return m_pg; }
    void Changed(std::int64_t rows) { m_changes = rows; }

    // Throws Error for a failed result (and takes it over); returns it otherwise.
    PGresult* Check(PGresult* result, bool clear = true)
    {
        const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (clear) {
                PQclear(result);
                return nullptr;
            }
            return result;
        }
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        std::string detail = Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(m_pg));
        if (detail.empty()) {
            detail = Trimmed(PQerrorMessage(m_pg));
        }
        const bool lost = PQstatus(m_pg) == CONNECTION_BAD;
        const Failure failure = lost ? Failure::CantOpen : FailureOfState(state ? state : "");
        const std::string cause = lost ? std::string(Unreachable) : CauseOfState(state ? state : "");
        const std::string where = Where(m_pg);
        if (clear || result) {
            PQclear(result);
        }
        throw Error(failure, 0, detail, where, cause);
    }

    static std::string Where(PGconn* pg)
    {
        const char* host = PQhost(pg);
        const char* port = PQport(pg);
        const char* database = PQdb(pg);
        return "server \"" + std::string(host && *host ? host : "localhost") + (port && *port ? ":" : "")
            + (port ? port : "") + "\", database \"" + (database ? database : "") + "\"";
    }

private:
    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

    void LockTimeout(int milliseconds)
    {
        if (milliseconds == m_lockTimeout && PQstatus(m_pg) == CONNECTION_OK) {
            return;
        }
        Execute("SET lock_timeout = " + std::to_string(milliseconds));
        m_lockTimeout = milliseconds;
    }

    PGconn* m_pg;
    std::int64_t m_changes = 0;
    std::uint64_t m_statements = 0;
    std::uint64_t m_generation = 0;
    int m_startLockTimeout = 0;
    int m_lockTimeout = 0;
};

PostgresStatement::~PostgresStatement()
{
    if (!m_name.empty() && PQstatus(m_connection.Handle()) == CONNECTION_OK
        && m_generation == m_connection.Generation()) {
        PQclear(PQexec(m_connection.Handle(), ("DEALLOCATE " + m_name).c_str()));
    }
}

bool PostgresStatement::Step()
{
    if (!m_result) {
        std::vector<const char*> values;
        for (const auto& value : m_values) {
            values.push_back(value ? value->c_str() : nullptr);
        }
        PGresult* result = m_connection.Run([&]() -> PGresult* {
            if (m_name.empty()) {
                return PQexecParams(m_connection.Handle(), m_text.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
            }
            if (PGresult* failed = PrepareAgain()) {
                return failed;
            }
            return PQexecPrepared(m_connection.Handle(), m_name.c_str(), static_cast<int>(values.size()), values.data(),
                                  nullptr, nullptr, 0);
        });
        m_result.reset(m_connection.Check(result, false));
        const char* changed = PQcmdTuples(m_result.get());
        std::int64_t rows = 0;
        std::from_chars(changed, changed + std::char_traits<char>::length(changed), rows);
        m_connection.Changed(rows);
        m_row = -1;
    }
    ++m_row;
    return m_row < PQntuples(m_result.get());
}

PGresult* PostgresStatement::PrepareAgain() const
{
    if (m_name.empty() || m_generation == m_connection.Generation()) {
        return nullptr;
    }
    PGresult* result
        = PQprepare(m_connection.Handle(), m_name.c_str(), m_text.c_str(), static_cast<int>(m_values.size()), nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        return result;
    }
    PQclear(result);
    m_generation = m_connection.Generation();
    return nullptr;
}

void PostgresStatement::Describe() const
{
    if (!m_shape) {
        m_shapeHolder.reset(m_connection.Check(m_connection.Run([&]() -> PGresult* {
            if (m_name.empty()) {
                // Described through the server's unnamed statement, which the next statement sent whole replaces.
                PGresult* prepared
                    = PQprepare(m_connection.Handle(), "", m_text.c_str(), static_cast<int>(m_values.size()), nullptr);
                if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
                    return prepared;
                }
                PQclear(prepared);
            } else if (PGresult* failed = PrepareAgain()) {
                return failed;
            }
            return PQdescribePrepared(m_connection.Handle(), m_name.c_str());
        }),
                                               false));
        m_shape = m_shapeHolder.get();
    }
}

} // namespace

bool HoldsPassword(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    PQfreemem(error);
    if (!options) {
        return false;
    }
    bool password = false;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string_view keyword = option->keyword;
        if ((keyword == "password" || keyword == "sslpassword") && option->val && *option->val) {
            password = true;
        }
    }
    PQconninfoFree(options);
    return password;
}

bool ValidConninfo(const std::string& conninfo, std::string& why)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        why = Trimmed(error);
        PQfreemem(error);
        return false;
    }
    PQconninfoFree(options);
    return true;
}

namespace {

// Connects as PQconnectdbParams does, with the server's words in full (its SQLSTATE among them), so that a refused
// connection says why by the server's code rather than by its text, which the server may give in any language.
PGconn* Connect(const char* const* keywords, const char* const* values)
{
    PGconn* pg = PQconnectStartParams(keywords, values, 1);
    if (!pg || PQstatus(pg) == CONNECTION_BAD) {
        return pg;
    }
    PQsetErrorVerbosity(pg, PQERRORS_VERBOSE);
    int timeout = -1;
    if (PQconninfoOption* used = PQconninfo(pg)) {
        for (const PQconninfoOption* option = used; option->keyword; ++option) {
            if (std::string_view(option->keyword) == "connect_timeout" && option->val && *option->val) {
                timeout = std::max(2, std::atoi(option->val)) * 1000;
            }
        }
        PQconninfoFree(used);
    }
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        pollfd wait {PQsocket(pg), static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (::poll(&wait, 1, timeout) == 0) {
            break; // connect_timeout passed: PQstatus stays short of CONNECTION_OK
        }
        status = PQconnectPoll(pg);
    }
    PQsetErrorVerbosity(pg, PQERRORS_DEFAULT);
    return pg;
}

// The SQLSTATE in a message of the verbose kind ("FATAL:  28P01: password ...") and the message as libpq gives it
// by default: without the code and the server's LOCATION line.
std::pair<std::string, std::string> StateOf(const std::string& message)
{
    std::string state;
    std::string text = message;
    for (std::size_t at = text.find(":  "); at != std::string::npos; at = text.find(":  ", at + 1)) {
        const std::size_t code = at + 3;
        if (code + 7 <= text.size() && text.compare(code + 5, 2, ": ") == 0
            && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(code),
                           text.begin() + static_cast<std::ptrdiff_t>(code + 5),
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); })) {
            state = text.substr(code, 5);
            text.erase(code, 7);
            break;
        }
    }
    if (const std::size_t location = text.find("\nLOCATION:"); location != std::string::npos) {
        const std::size_t end = text.find('\n', location + 1);
        text.erase(location, end == std::string::npos ? std::string::npos : end - location);
    }
    return {state, Trimmed(text.c_str())};
}

} // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo, const OpenOptions& options)
{
    // The session's settings travel with the connection request, so that they cost no round trip and hold again
    // in a connection made anew: UTF-8, read-only for a reader, the lock wait. Options of the connection string
    // come first; ours after them, so that they hold.
    std::string sessionOptions;
    {
        char* error = nullptr;
        if (PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), &error)) {
            for (const PQconninfoOption* option = given; option->keyword; ++option) {
                if (std::string_view(option->keyword) == "options" && option->val) {
                    sessionOptions = option->val;
                }
            }
            PQconninfoFree(given);
        }
        PQfreemem(error);
    }
    if (options.mode == OpenMode::ReadOnly) {
        sessionOptions += " -c default_transaction_read_only=on";
    }
    if (options.lockTimeout > 0) {
        sessionOptions += " -c lock_timeout=" + std::to_string(options.lockTimeout);
    }
    const std::array<const char*, 5> keywords = {"dbname", "client_encoding", "fallback_application_name",
                                                 sessionOptions.empty() ? nullptr : "options", nullptr};
    const std::array<const char*, 5> values = {conninfo.c_str(), "UTF8", "gebruikersbeheer",
                                               sessionOptions.empty() ? nullptr : sessionOptions.c_str(), nullptr};
    // Ask nobody for a password: it comes from the service file, the password file or a certificate, or not.
    PGconn* pg = Connect(keywords.data(), values.data());
    if (PQstatus(pg) != CONNECTION_OK) {
        const auto [state, detail] = StateOf(Trimmed(PQerrorMessage(pg)));
        std::string cause = CauseOfState(state);
        if (cause.empty()) {
            cause = PQconnectionNeedsPassword(pg) ? "de server vraagt een paswoord en er is er geen (in ~/.pgpass, "
                                                    "PGPASSFILE of pg_service.conf)"
                                                  : Unreachable;
        }
        const Error error(Failure::CantOpen, 0, detail, PostgresConnection::Where(pg), cause);
        PQfinish(pg);
        throw error;
    }
    // The server's notices (a shutdown, a warning) are no business of the programs' own output.
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    auto connection = std::make_unique<PostgresConnection>(pg);
    connection->StartLockTimeout(options.lockTimeout);
    return connection;
}

} // namespace gb::db
