#pragma once

#include "users/record_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gb {

// The editor's view of table Users: the users in the order of the radio name, as the window's statement
// ("SELECT * FROM Users ORDER BY [Radionaam]") sorts them on each engine (the column's case-blind order, Nulls
// first, ties by id), read one row at a time. It holds the current row's key (radio name and id) and steps by
// indexed queries for the one row before or after that key, so that opening, stepping and saving cost the same
// with any number of users; no list of ids is ever read. A user added through the cursor stands after the others,
// in the order of adding, until the next Refresh. The rows are those stored at each step: a row that another
// program added is met where it sorts, one it deleted is passed over. Failures throw DatabaseError.
class UserCursor
{
public:
    // Where the current row stands among the rows stored now.
    struct Place
    {
        std::int64_t count = 0;
        // 0-based; nothing when there is no current row or it is no longer stored.
        std::optional<std::int64_t> position;
        bool before = false; // a row to step back to
        bool after = false; // a row to step on to
    };

    UserCursor();

    // The database file; the next Refresh opens it.
    void DatabaseName(const std::string& path) { m_row.DatabaseName(path); }
    const std::string& DatabaseName() const { return m_row.DatabaseName(); }
    void BusyTimeout(int milliseconds) { m_row.BusyTimeout(milliseconds); }
    // As RecordSource::LogChanges, for every later Update.
    void LogChanges(ChangeAuthor author, const Encryptie* scrambler) { m_row.LogChanges(std::move(author), scrambler); }

    // Opens the database (once) and stands on the first row, or on none in an empty table; the rows added before
    // take their place in the order again. Drops a pending AddNew or Edit, as every move does.
    void Refresh();

    // Each move stands on the row as it is stored now; where there is no row to move to, the cursor stays.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Accepts only "id=" followed by a whole number; anything else throws DatabaseError and runs nothing. Stands
    // on that row, or sets NoMatch and stays where it was.
    void FindFirst(const std::string& criterion);
    bool NoMatch() const { return m_noMatch; }

    // No current row (an empty table).
    bool Eof() const { return !m_id; }
    std::optional<std::int64_t> CurrentId() const { return m_id; }

    // Counts the rows and places the current one among them, for "n van m". A step by one row is followed
    // without counting the rows before it again, as long as the number of rows stays the same.
    Place Where();
    // As the last Where (or Refresh) found them: the row number, 0-based (RecordCount() when there is no current
    // row), and the number of rows.
    std::size_t AbsolutePosition() const;
    std::int64_t RecordCount() const { return m_count; }

    // The current row, as RecordSource has it: its values, pending values, the write-conflict rule, the change log.
    FieldValue Fields(std::string_view name) const { return m_row.Fields(name); }
    void Fields(std::string_view name, FieldValue value) { m_row.Fields(name, std::move(value)); }
    void Resync() { m_row.Resync(); }
    ReadRow CurrentRow() const { return m_row.CurrentRow(); }
    void Expect(ReadRow asRead) { m_row.Expect(std::move(asRead)); }
    void AddNew() { m_row.AddNew(); }
    void Edit();
    // Stores the pending row. A new row becomes the current row, after the others.
    void Update();
    const RecordSource& Row() const { return m_row; }
    RecordSource& Row() { return m_row; }

private:
    struct Key
    {
        std::int64_t id = 0;
        FieldValue radionaam;
    };
    enum class Step
    {
        First,
        Last,
        Next,
        Previous
    };

    // The neighbour of `from` in the radio-name order, or the first or last row, leaving out the rows added
    // through this cursor.
    std::optional<Key> Ordered(Step step, const std::optional<Key>& from);
    std::optional<Key> Run(const std::string& sql, const std::optional<Key>& from, bool bindName = true);
    std::optional<Key> Stored(std::int64_t id);
    bool IsAdded(std::int64_t id) const;
    // The ids added through the cursor that are still stored, in the order of adding.
    std::vector<std::int64_t> AddedStored();
    std::int64_t CountAll();
    // How many rows come before the current (ordered) row in the whole order.
    std::int64_t CountBefore(const Key& key, const std::vector<std::int64_t>& added);
    void Stand(const Key& key);
    void Stay();
    void StandOnNone();
    [[noreturn]] void Fail(const db::Error& error, const std::string& doing);

    RecordSource m_row; // the current row alone (and a row it adds)
    std::optional<std::int64_t> m_id;
    FieldValue m_radionaam;
    std::vector<std::int64_t> m_added;
    bool m_noMatch = false;
    std::int64_t m_count = 0;
    // The current row's place as far as it is known, and the count it was found with.
    std::optional<std::int64_t> m_position;
    std::int64_t m_positionCount = -1;
};

} // namespace gb
