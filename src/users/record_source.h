#pragma once

#include "users/change_log.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gb {

namespace db {
class Connection;
class Statement;
class Error;
} // namespace db

// A column's value in one row: no value for Null, else the value as text (numbers as decimal digits).
using FieldValue = std::optional<std::string>;
// A user's values in the columns a save writes, as they were read: column name (lower case) and value.
using ReadRow = std::vector<std::pair<std::string, FieldValue>>;

// The id that a find criterion names: "id=" (any case) followed by a whole number, or nothing for any other text.
std::optional<std::int64_t> ParseIdCriterion(std::string_view criterion);

// A window's view of table Users: one SELECT statement, a current row, and the row operations the windows use.
// Like a keyset cursor, Refresh runs the statement for the ids of its rows in statement order; the rows
// themselves are read when first needed, a page at a time, so opening and sorting stay quick with any number of
// users. Only the pages read last are kept, so memory stays flat however many rows are read. Nothing is written until
// Update or Delete, each of which is one transaction. Opening never creates a file. Failures throw DatabaseError.
class RecordSource
{
public:
    RecordSource();
    ~RecordSource();
    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    // The database file; the next Refresh opens it.
    void DatabaseName(const std::string& path);
    const std::string& DatabaseName() const { return m_path; }
    // How long one operation (Refresh with the opening of the file, FindFirst, Update, Delete, reading a page of
    // rows) waits in all for another program to release the database before it fails as busy.
    void BusyTimeout(int milliseconds);
    // The SELECT statement (it selects * from Users); the next Refresh runs it as it stands.
    void Statement(const std::string& sql) { m_statement = sql; }
    const std::string& Statement() const { return m_statement; }
    // Keeps, from the next Refresh on, only the rows in which `text` occurs in the radio name, first or last
    // name, function or level, without regard to case (accents count as typed); empty keeps every row. The rows
    // keep the statement's order.
    void Filter(const std::string& text) { m_filter = text; }
    const std::string& Filter() const { return m_filter; }

    // Runs the statement again and stands on the first row. Drops a pending AddNew or Edit, as every move does.
    void Refresh();
    // Refresh for a job on one user, which reads that user and no other row: the set holds only the user with id
    // `id` (none when there is no such user, or when `id` is empty: a set to add a user to), found by the primary
    // key; or only the users whose radio name equals `radionaam` without regard to case, found by the radio name's
    // index, lowest id first.
    void RefreshId(std::optional<std::int64_t> id);
    void RefreshRadionaam(const std::string& radionaam);
    // How many ids the Refreshes of all sources of this program have read so far: what a window costs with many
    // users, for the tests and benchmarks that check it.
    static std::int64_t IdsRead();

    std::int64_t RecordCount() const { return static_cast<std::int64_t>(m_ids.size()); }
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Past the last row (also in an empty set). Spelled Eof since EOF is a macro of the C library.
    bool Eof() const { return m_current >= m_ids.size(); }
    // Row number of the current row, 0-based; RecordCount() when there is none.
    std::size_t AbsolutePosition() const { return m_current; }
    void AbsolutePosition(std::size_t row);

    // Reads the current row again as it is stored now (another program may have changed or deleted it since it
    // was first read).
    void Resync();

    // Accepts only "id=" followed by a whole number; anything else throws DatabaseError and runs nothing. A row
    // that another program deleted since the Refresh is not found.
    void FindFirst(const std::string& criterion);
    bool NoMatch() const { return m_noMatch; }

    // The current row's value of a column (name matched without regard to case); a pending value first.
    FieldValue Fields(std::string_view name) const;
    // Sets a column of the pending row (after AddNew or Edit).
    void Fields(std::string_view name, FieldValue value);

    // Every later Update and Delete is recorded in the change log by `author`, in the same transaction; `scrambler`
    // (it must outlive the source) tells whether a stored password changed.
    void LogChanges(ChangeAuthor author, const Encryptie* scrambler);
    // The next Update of an Edit, or the next Delete, goes ahead only while the stored row still holds these
    // values (the rule of ChangedSinceRead); otherwise it throws WriteConflict and writes nothing.
    void Expect(ReadRow asRead);
    // The next Update goes ahead only while no other user has the radio name it leaves on the row (trimmed, without
    // regard to case, as the login check finds users), looked up inside its transaction: of two writers giving two
    // users one name at the same moment, the second is refused. Otherwise it throws NameTaken and writes nothing.
    void RequireFreeRadionaam() { m_freeRadionaam = true; }
    // The current row's values in the columns a save writes (voornaam to zo), as this source read them.
    ReadRow CurrentRow() const;
    // Records `entries` and runs `alongside` in one transaction: a change kept outside the table (the rights file)
    // is logged only when `alongside` returns, and not at all when it throws.
    void RecordAlongside(const std::vector<ChangeEntry>& entries, const std::function<void()>& alongside);

    void AddNew();
    void Edit();
    // Stores the pending row. A new row gets its id here and becomes the current row, after the others.
    void Update();
    // Removes the current row from the table and from the set; the row after it becomes current.
    void Delete();

    // Direct read access for views bound to the source, without moving the current row. A row that another
    // program deleted since the Refresh reads as Null in every column but id; so does a row past the end. The
    // view lasts until a row of another page is read.
    std::optional<std::string_view> Cell(std::size_t row, std::size_t column) const;
    // The first row whose value of `column` (the column the statement sorts on) comes at or after `prefix` in
    // the statement's order, or RecordCount() when there is none. Asks the table for a few rows by id (a binary
    // search over the rows), reading no page.
    std::size_t FirstRowAtOrAfter(std::string_view column, std::string_view prefix) const;
    // How many users the table holds, whatever the filter (after a Refresh).
    std::int64_t TableCount() const;
    // How many users have this radio name without regard to case, as the login check finds them (after a
    // Refresh).
    std::int64_t CountWithRadionaam(std::string_view radionaam) const;
    // The lowest id of a user other than `except` whose radio name equals `radionaam` without regard to case, by the
    // radio name's index (after a Refresh).
    std::optional<std::int64_t> OtherIdWithRadionaam(const std::string& radionaam, std::int64_t except) const;
    // One of each radio name that several users share without regard to case (after a Refresh).
    std::vector<std::string> SharedRadionamen() const;
    // How many pages of rows are held in memory.
    std::size_t PagesHeld() const { return m_pageOrder.size(); }
    // True for a row that another program deleted between the Refresh and the first read of the row.
    bool Vanished(std::size_t row) const;
    std::optional<std::size_t> ColumnIndex(std::string_view name) const;
    std::int64_t IdAt(std::size_t row) const { return m_ids[row]; }
    // The open connection (after a Refresh), for statements of one's own on the same database: the lock wait of
    // one operation starts anew. Its failures are told with ThrowDatabaseError.
    db::Connection& Connection();

private:
    struct Page;
    enum class Pending
    {
        None,
        Adding,
        Editing
    };

    void Open();
    void Close();
    // Refresh with the rows whose ids `keyset` reads from the connection (given the statement as the engine runs it).
    void RefreshWith(const std::function<std::vector<std::int64_t>(const std::string& query)>& keyset);
    void CheckLayout();
    // Starts the one busy timeout of an operation, however many statements it runs.
    void BeginOperation() const;
    void RequireCurrentRow() const;
    void RequireOpen() const;
    std::int64_t CountOf(const std::string& statement, std::optional<std::string_view> value) const;
    std::size_t RequireColumn(std::string_view name) const;
    const Page& PageOf(std::size_t row) const;
    void ForgetPagesFrom(std::size_t row);
    void DropPending();
    [[noreturn]] void FailAdding(const db::Error& error);
    bool StillStored(std::int64_t id) const;
    // Inside the transaction of a write: the stored row `id` in the saved columns, or nothing when it has gone.
    std::optional<ReadRow> StoredRow(std::int64_t id);
    // Inside the transaction of a write: refuses it (WriteConflict) when an expectation was set and the stored row
    // no longer meets it.
    void CheckExpected(std::int64_t id, const ReadRow& stored, const ReadRow& ours);
    // Inside the transaction of a write: refuses it (NameTaken) when another user than `id` has the radio name
    // that the row will hold (`ours`, else as stored).
    void CheckRadionaamFree(std::int64_t id, const ReadRow& ours, const std::optional<ReadRow>& before);
    void Log(const ChangeEntry& entry);
    [[noreturn]] void Fail(const db::Error& error, const std::string& doing) const;

    std::unique_ptr<db::Connection> m_db;
    std::string m_path;
    std::string m_openPath;
    std::string m_statement;
    std::string m_filter;
    int m_busyTimeout;

    std::vector<std::string> m_columnNames;
    std::vector<std::string> m_columnKeys; // lower case, for lookups
    std::size_t m_idColumn = 0;
    std::vector<std::int64_t> m_ids; // the rows, in statement order
    mutable std::vector<std::unique_ptr<Page>> m_pages;
    mutable std::deque<std::size_t> m_pageOrder; // the pages held, oldest first
    mutable std::unique_ptr<db::Statement> m_pageQuery;
    std::size_t m_current = 0;
    bool m_noMatch = false;

    Pending m_pending = Pending::None;
    std::int64_t m_editId = 0;
    std::vector<std::pair<std::size_t, FieldValue>> m_pendingValues;

    std::optional<ChangeAuthor> m_author;
    const Encryptie* m_scrambler = nullptr;
    std::optional<ReadRow> m_expected;
    bool m_freeRadionaam = false;
};

} // namespace gb
