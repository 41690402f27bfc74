/*
 * Walks the users table one row at a time in radio-name order (ties broken by id), loading each
 * current row through `m_row` by its id. Rows added through this cursor are kept in `m_added` and
 * stand after all other rows, in the order they were added. For that reason Ordered skips them,
 * and the moves fall back to the list once the ordered rows run out. The current key is `m_id`
 * plus `m_radionaam`. `m_position` caches its index, and that cache is trusted only while the row
 * count still equals `m_positionCount`. Where recounts and repairs it.
 */
#include "user_cursor.h"

#include "database_error.h"
#include "db/cursor_sql.h"
#include "db/database.h"
#include "db/users_sql.h"

#include <algorithm>

namespace gb {

UserCursor::UserCursor()
{
    // The row source reads one user at a time by its id (RecordSource::RefreshId); the statement gives the columns.
    m_row.Statement(sql::ById);
}

[[noreturn]] void UserCursor::Fail(const db::Error& error, const std::string& doing)
{
    // Fail never returns, so each catch block that calls it needs no return value of its own.
    ThrowDatabaseError(error, m_row.DatabaseName(), doing);
}

// Column 0 of the result is the id and column 1 is the radio name; a null name gives a key without
// one. Parameter 1 is bound only when a name exists, because the statements for a null name leave
// it out.
std::optional<UserCursor::Key> UserCursor::Run(const std::string& sql, const std::optional<Key>& from, bool bindName)
{
    try {
        const auto query = m_row.Connection().Prepare(sql);
        if (from) {
            if (bindName && from->radionaam) {
                query->Bind(1, std::string_view(*from->radionaam));
            }
            query->Bind(2, from->id);
        }
        if (!query->Step()) {
            return std::nullopt;
        }
        const auto name = query->Text(1);
        return Key {query->Int64(0), name ? FieldValue(std::string(*name)) : std::nullopt};
    } catch (const db::Error& error) {
        Fail(error, "het zoeken van de gebruiker");
    }
}

std::optional<UserCursor::Key> UserCursor::Stored(std::int64_t id)
{
    try {
        // This only confirms the row still exists and reads its current name; it does not look at
        // order.
        const auto query = m_row.Connection().Prepare(db::sql::RadionaamOfUser(m_row.Connection().engine()));
        query->Bind(1, id);
        if (!query->Step()) {
            return std::nullopt;
        }
        const auto name = query->Text(1);
        return Key {id, name ? FieldValue(std::string(*name)) : std::nullopt};
    } catch (const db::Error& error) {
        Fail(error, "het zoeken van de gebruiker");
    }
}

bool UserCursor::IsAdded(std::int64_t id) const
{
    return std::ranges::find(m_added, id) != m_added.end();
}

std::optional<UserCursor::Key> UserCursor::Ordered(Step step, const std::optional<Key>& from)
{
    const db::Engine engine = m_row.Connection().engine();
    std::optional<Key> found;
    switch (step) {
        case Step::First:
            found = Run(db::sql::FirstInRadionaamOrder(engine), std::nullopt);
            break;
        case Step::Last:
            found = Run(db::sql::LastInRadionaamOrder(engine), std::nullopt);
            break;
        case Step::Next:
            // Next and Previous dereference `from`, so they need a key, and the query chosen
            // depends on whether that key's name is null.
            found = Run(db::sql::NextInRadionaamOrder(engine, !from->radionaam), from);
            break;
        case Step::Previous:
            found = Run(db::sql::PreviousInRadionaamOrder(engine, !from->radionaam), from);
            break;
    }
    // The rows added here stand after the others: pass over them, in the direction of the step.
    const Step onwards = step == Step::First || step == Step::Next ? Step::Next : Step::Previous;
    // Example: in the order A(1), B(5), C(3) with id 5 added here, Next from A finds B, skips it,
    // and goes on to C.
    while (found && IsAdded(found->id)) {
        found = Run(onwards == Step::Next ? db::sql::NextInRadionaamOrder(engine, !found->radionaam)
                                          : db::sql::PreviousInRadionaamOrder(engine, !found->radionaam),
                    found);
    }
    return found;
}

// Keeps the adding order and drops added rows that have since been deleted elsewhere.
std::vector<std::int64_t> UserCursor::AddedStored()
{
    std::vector<std::int64_t> stored;
    for (const std::int64_t id : m_added) {
        if (Stored(id)) {
            stored.push_back(id);
        }
    }
    return stored;
}

std::int64_t UserCursor::CountAll()
{
    try {
        const auto count = m_row.Connection().Prepare(db::sql::CountUsers);
        // A count query always yields one row, so the result of Step is not checked.
        count->Step();
        return count->Int64(0);
    } catch (const db::Error& error) {
        Fail(error, "het tellen van de gebruikers");
    }
}

// Counts the rows sorting before the key, then subtracts the added rows among them, because those
// stand at the end instead. Example: 4 rows sort before the key and one of them was added here, so
// its index is 3. The inner statement is reset after each id so it can be bound again.
std::int64_t UserCursor::CountBefore(const Key& key, const std::vector<std::int64_t>& added)
{
    const db::Engine engine = m_row.Connection().engine();
    try {
        const auto count = m_row.Connection().Prepare(db::sql::CountBeforeInRadionaamOrder(engine, !key.radionaam));
        if (key.radionaam) {
            count->Bind(1, std::string_view(*key.radionaam));
        }
        count->Bind(2, key.id);
        count->Step();
        std::int64_t before = count->Int64(0);
        // The rows added here that sort before the key stand after it.
        if (!added.empty()) {
            const auto comes = m_row.Connection().Prepare(db::sql::ComesBeforeInRadionaamOrder(engine, !key.radionaam));
            if (key.radionaam) {
                comes->Bind(1, std::string_view(*key.radionaam));
            }
            comes->Bind(2, key.id);
            for (const std::int64_t id : added) {
                comes->Bind(3, id);
                if (comes->Step()) {
                    --before;
                }
                comes->Reset();
            }
        }
        return before;
    } catch (const db::Error& error) {
        Fail(error, "het tellen van de gebruikers");
    }
}

void UserCursor::Stand(const Key& key)
{
    // The cached index belongs to the old row, so it is dropped only when the id actually changes.
    if (m_id != key.id) {
        m_position.reset();
    }
    m_row.RefreshId(key.id);
    m_id = key.id;
    m_radionaam = key.radionaam;
}

// The current row stays as it was read (a row that has gone since reads as Null), without a pending row.
void UserCursor::Stay()
{
    m_row.AbsolutePosition(m_row.AbsolutePosition());
}

void UserCursor::StandOnNone()
{
    m_row.RefreshId(std::nullopt);
    m_id.reset();
    m_radionaam.reset();
    m_position.reset();
}

void UserCursor::Refresh()
{
    // Clearing the row source first means Ordered skips nothing while the added list is rebuilt
    // empty.
    m_row.RefreshId(std::nullopt);
    m_added.clear();
    m_noMatch = false;
    m_id.reset();
    if (const auto first = Ordered(Step::First, std::nullopt)) {
        Stand(*first);
        m_position = 0;
        // -1 matches no real count, so Where recounts before it trusts this index.
        m_positionCount = -1;
    } else {
        StandOnNone();
    }
    // This is a provisional count until Where asks the database.
    m_count = m_id ? 1 : 0;
}

void UserCursor::MoveFirst()
{
    auto first = Ordered(Step::First, std::nullopt);
    // When no ordered rows remain (every stored row was added here, or the table is empty), the
    // first added row that is still stored comes first.
    if (!first) {
        for (const std::int64_t id : m_added) {
            if ((first = Stored(id))) {
                break;
            }
        }
    }
    if (first) {
        Stand(*first);
        m_position = 0;
    } else {
        Stay();
    }
}

void UserCursor::MoveLast()
{
    std::optional<Key> last;
    // The last place belongs to the newest added row that still exists; only without one does the
    // ordered last row apply.
    for (auto id = m_added.rbegin(); id != m_added.rend() && !last; ++id) {
        last = Stored(*id);
    }
    if (!last) {
        last = Ordered(Step::Last, std::nullopt);
    }
    if (last) {
        Stand(*last);
    } else {
        Stay();
    }
}

void UserCursor::MoveNext()
{
    if (!m_id) {
        return MoveFirst();
    }
    std::optional<Key> next;
    const auto added = std::ranges::find(m_added, *m_id);
    if (added == m_added.end()) {
        // Past the last ordered row the loop below begins at the first added row. From an added
        // row it continues with the rows added after it.
        next = Ordered(Step::Next, Key {*m_id, m_radionaam});
    }
    for (auto id = added == m_added.end() ? m_added.begin() : added + 1; id != m_added.end() && !next; ++id) {
        next = Stored(*id);
    }
    const auto from = m_position;
    if (next) {
        Stand(*next);
        // The index follows only when the old one was known; otherwise Where computes it later.
        m_position = from ? std::optional(*from + 1) : std::nullopt;
    } else {
        Stay();
    }
}

void UserCursor::MovePrevious()
{
    if (!m_id) {
        return MoveLast();
    }
    std::optional<Key> previous;
    const auto added = std::ranges::find(m_added, *m_id);
    if (added != m_added.end()) {
        // The reverse iterator made from `added` starts at the row added just before the current
        // one. Once the added rows run out, the last ordered row comes next.
        for (auto id = std::make_reverse_iterator(added); id != m_added.rend() && !previous; ++id) {
            previous = Stored(*id);
        }
        if (!previous) {
            previous = Ordered(Step::Last, std::nullopt);
        }
    } else {
        previous = Ordered(Step::Previous, Key {*m_id, m_radionaam});
    }
    const auto from = m_position;
    if (previous) {
        Stand(*previous);
        m_position = from && *from > 0 ? std::optional(*from - 1) : std::nullopt;
    } else {
        Stay();
    }
}

void UserCursor::FindFirst(const std::string& criterion)
{
    // Only an id criterion is understood, and anything else is refused. A miss keeps the current
    // row and sets `m_noMatch`.
    const auto id = ParseIdCriterion(criterion);
    if (!id) {
        throw DatabaseError(DatabaseError::Kind::Other, "Ongeldig zoekcriterium \"" + criterion + "\".");
    }
    const auto found = Stored(*id);
    m_noMatch = !found;
    if (found) {
        Stand(*found);
    } else {
        Stay();
    }
}

UserCursor::Place UserCursor::Where()
{
    Place place;
    place.count = CountAll();
    m_count = place.count;
    if (!m_id) {
        // With no current row, a step backwards reaches the last row, so any row at all counts as
        // "before".
        place.before = place.count > 0;
        m_position.reset();
        return place;
    }
    const std::vector<std::int64_t> added = AddedStored();
    const auto addedAt = std::ranges::find(added, *m_id);
    const std::optional<Key> stored = IsAdded(*m_id) ? std::nullopt : Stored(*m_id);
    // Another program may have changed the radio name: the row stands where its stored name puts it.
    if (stored && stored->radionaam != m_radionaam) {
        m_radionaam = stored->radionaam;
        m_position.reset();
    }
    const Key key {*m_id, m_radionaam};
    if (addedAt != added.end()) {
        // An added row: after the others, in the order of adding.
        const auto following = static_cast<std::int64_t>(added.end() - addedAt) - 1;
        // Example: count 10 and added rows [7, 9, 12] still stored; on 9, following is 1 and the
        // position is 8.
        place.position = place.count - following - 1;
        place.after = following > 0;
        place.before = *place.position > 0;
    } else if (IsAdded(*m_id)) {
        // An added row that another program deleted: its neighbours are the rows added before and after it.
        const auto at = std::ranges::find(m_added, *m_id) - m_added.begin();
        const auto earlier = std::ranges::count_if(
            added, [&](std::int64_t id) { return std::ranges::find(m_added, id) - m_added.begin() < at; });
        // Earlier rows exist when an earlier added row survives or any ordered row exists (count
        // exceeds the stored added rows). The position stays unknown.
        place.before = earlier > 0 || place.count > static_cast<std::int64_t>(added.size());
        place.after = earlier < static_cast<std::ptrdiff_t>(added.size());
    } else {
        place.before = Ordered(Step::Previous, key).has_value();
        // Stored added rows always follow the ordered ones, so any of them means there is a next
        // row.
        place.after = !added.empty() || Ordered(Step::Next, key).has_value();
        if (stored) {
            if (!place.before) {
                place.position = 0;
            } else if (!place.after) {
                place.position = place.count - 1;
            } else if (m_position && m_positionCount == place.count && *m_position > 0
                       && *m_position < place.count - 1) {
                // The cached index is reused only for an inner row while the count is unchanged;
                // the ends are cheaper to know directly.
                place.position = m_position;
            } else {
                // When the row itself was deleted elsewhere, `stored` is empty and the position
                // stays unknown.
                place.position = CountBefore(key, added);
            }
        }
    }
    m_position = place.position;
    m_positionCount = place.count;
    return place;
}

std::size_t UserCursor::AbsolutePosition() const
{
    // An unknown position reads as the count, one past the last row.
    return static_cast<std::size_t>(m_position.value_or(m_count));
}

void UserCursor::Edit()
{
    if (!m_id) {
        // Without a current row there is nothing to edit, so this is refused before the row source
        // is reached.
        throw DatabaseError(DatabaseError::Kind::NoCurrentRow, "Er is geen huidige gebruiker.");
    }
    m_row.Edit();
}

void UserCursor::Update()
{
    m_row.Update();
    const std::int64_t id = m_row.IdAt(m_row.AbsolutePosition());
    // A different id after the write means a new row was inserted. It joins `m_added` so that it
    // stands after the others, and the index is dropped.
    if (m_id != id) {
        m_added.push_back(id);
        m_position.reset();
    }
    m_id = id;
    const FieldValue name = m_row.Fields("radionaam");
    // A changed name moves the row within the order, so the cached index is dropped as well.
    if (name != m_radionaam) {
        m_position.reset();
    }
    m_radionaam = name;
}

} // namespace gb
