/*
 * Serves a grid and an editor one users table as an ordered list of ids with a current row.
 * Refresh runs the record source's statement but keeps only its ids. A row's columns are read
 * later, a page of rows at a time, when Cell or Fields first needs them. A write starts with
 * AddNew or Edit, collects values through Fields and is stored by Update, inside a transaction
 * that can first check the row against what Expect recorded and log the change for the author
 * given to LogChanges. Delete works the same way without values. Any move or Refresh drops a
 * pending write, and Expect holds for the next write only.
 */
#include "record_source.h"

#include "components/file_error.h"
#include "components/path_rule.h"
#include "database_error.h"
#include "db/database.h"
#include "row_check.h"
#include "schema.h"
#include "search_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>
#include <unordered_map>

namespace gb {
namespace {

// How long a write waits for the studio software to release the database.
constexpr int BusyTimeoutMs = 8000;
// Rows read at a time when a row is first needed, and how many such pages are kept.
constexpr std::size_t PageSize = 256;
// At most 64 pages of 256 rows, that is 16384 rows, are held at once.
constexpr std::size_t PagesKept = 64;
constexpr std::uint32_t NullSize = UINT32_MAX;
// The columns a save writes: the first of UserColumns, voornaam to zo.
constexpr std::size_t WrittenColumns = 20;
// The record source's own SQL function of the list's search (db::sql::SearchCondition).
constexpr const char* ContainsFunctionName = "gb_contains";

// Counts, for every RecordSource together, the ids that Refresh has read; RefreshId and
// RefreshRadionaam are not counted. IdsRead returns it.
std::atomic<std::int64_t> idsRead = 0;

// Lower-cases byte by byte with std::tolower. It is used on column names and on the "id=" prefix
// of a criterion.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The letters that FoldCase folds, each beside its lower-case partner, for an engine that folds in SQL: Latin-1 and
// Latin Extended-A (ASCII folds anyway).
const std::pair<std::string, std::string>& FoldedLetters()
{
    // Built once, on the first call. It encodes each code point from U+00C0 to U+017F as two-byte
    // UTF-8. For example, 0xE9 gives the lead byte 0xC0 | 0x03 = 0xC3 and the continuation 0x80 |
    // 0x29 = 0xA9. Only letters that FoldCase changes are kept.
    static const std::pair<std::string, std::string> letters = [] {
        std::pair<std::string, std::string> pair;
        for (char32_t c = 0xC0; c < 0x180; ++c) {
            const std::string letter {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            const std::string folded = FoldCase(letter);
            if (folded != letter) {
                pair.first += letter;
                pair.second += folded;
            }
        }
        return pair;
    }();
    return letters;
}

} // namespace

// Accepts only "id=" in any case, followed by a whole decimal number. For example, "ID=42" gives
// 42. "id=" is rejected by the length test, and "id=4x" by the end test. A number too large for
// int64 makes from_chars fail, so it also gives nullopt.
std::optional<std::int64_t> ParseIdCriterion(std::string_view criterion)
{
    if (criterion.size() < 4 || Lower(criterion.substr(0, 3)) != "id=") {
        return std::nullopt;
    }
    const auto digits = criterion.substr(3);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return id;
}

RecordSource::RecordSource()
    : m_busyTimeout(BusyTimeoutMs)
{ }

RecordSource::~RecordSource()
{
    Close();
}

// The rows [first, first + PageSize) of the set, read together.
struct RecordSource::Page
{
    // All the cell texts of a page sit in one string, and each cell holds an offset and a length
    // into it, so a page does not need one string per cell.
    struct CellSpan
    {
        std::uint32_t begin;
        std::uint32_t size; // NullSize for Null
    };
    std::string text;
    std::vector<CellSpan> cells; // row-major, in this source's column order
    // False for a row whose id the keyset gave but which the page query no longer found. Vanished
    // reports this.
    std::vector<bool> stored; // per row: still in the table when the page was read
};

void RecordSource::DatabaseName(const std::string& path)
{
    m_path = path;
}

void RecordSource::BusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
}

// The page statement is released before the connection it was prepared on. Clearing m_openPath
// makes the next Open connect again.
void RecordSource::Close()
{
    m_pageQuery.reset();
    m_db.reset();
    m_openPath.clear();
}

[[noreturn]] void RecordSource::Fail(const db::Error& error, const std::string& doing) const
{
    ThrowDatabaseError(error, m_path, doing);
}

void RecordSource::Open()
{
    // Opening again under the same name costs nothing. Changing DatabaseName makes the next Open
    // close the old connection and connect to the new name.
    if (m_db && m_openPath == m_path) {
        return;
    }
    Close();
    db::Target target;
    try {
        target = db::Locate(m_path);
    } catch (const db::Error& error) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "De database \"" + m_path + "\" kan niet geopend worden: " + error.what() + ".");
    }
    std::error_code error;
    const std::filesystem::path file(m_path);
    // The path is not a regular file, so the cause is worked out in order: something that is not a
    // file, no permission, a missing folder, and otherwise a missing file.
    if (target.engine == db::Engine::SQLite && !std::filesystem::is_regular_file(file, error)) {
        const auto folder = file.parent_path();
        if (std::filesystem::exists(file, error)) {
            throw DatabaseError(DatabaseError::Kind::NotADatabase, "\"" + m_path + "\" is geen databasebestand.");
        }
        // `error` is what exists() left. The folder's own error decides whether the message blames
        // the folder or the file.
        if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
            const int folderError = FolderError(folder.empty() ? "." : folder.string());
            throw DatabaseError(DatabaseError::Kind::NoAccess,
                                folderError == EACCES || folderError == EPERM
                                    ? "U hebt geen toegang tot de databasemap \"" + folder.string() + "\"."
                                    : "U hebt geen toegang tot de database \"" + m_path + "\".");
        }
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            throw DatabaseError(DatabaseError::Kind::FolderMissing,
                                "De databasemap \"" + folder.string() + "\" bestaat niet.");
        }
        throw DatabaseError(DatabaseError::Kind::FileMissing, "De database \"" + m_path + "\" bestaat niet.");
    }
    if (target.engine == db::Engine::SQLite) {
        try {
            // The database folder's own file is never written through a link that leads out of the folder.
            WriteTarget(m_path, LinkScope::SameFolder);
        } catch (const FileError& refused) {
            throw DatabaseError(DatabaseError::Kind::Other, refused.what());
        }
    }
    try {
        m_db = db::Open(target, db::OpenOptions {});
    } catch (const db::Error& error) {
        // An error with a cause gets ThrowDatabaseError's wording. Any other error is reported
        // here with its own text.
        if (!error.cause().empty()) {
            Fail(error, "het openen van de database"); // a server's fault, in a sentence of its own
        }
        throw DatabaseError(DatabaseError::Kind::Other,
                            "De database \"" + m_path + "\" kan niet geopend worden: " + error.what() + ".");
    }
    // A deadline can only be set once the connection exists, so the deadline for this first work
    // is set here.
    BeginOperation();
    try {
        // Rows are read in the statement's order, not the file's: a cache that holds the whole table of a large
        // station (64 MB at most, taken only as used) saves reading the same pages again.
        m_db->CacheSize(65536);
        m_db->DefineContains(ContainsFunctionName, &ContainsFolded);
    } catch (const db::Error& error) {
        // Any failure after connecting closes again, and m_openPath is set only at the end, so a
        // failed Open is tried again in full on the next call.
        Close();
        Fail(error, "het openen van de database");
    }
    try {
        CheckLayout();
    } catch (const db::Error& error) {
        Close();
        Fail(error, "het lezen van de tabel Users");
    } catch (...) {
        Close();
        throw;
    }
    m_openPath = m_path;
}

void RecordSource::BeginOperation() const
{
    if (m_db) {
        m_db->BusyDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_busyTimeout));
    }
}

void RecordSource::CheckLayout()
{
    // A foreign file only shows itself at the first query, so ask for the table's columns right away.
    std::vector<std::string> present;
    // The reported names are lower-cased, and each name of UserColumns must be among them as it is
    // written there.
    for (const auto& name : m_db->Columns("Users")) {
        present.push_back(Lower(name));
    }
    const std::string location = m_db->Location();
    if (present.empty()) {
        throw DatabaseError(DatabaseError::Kind::WrongLayout,
                            location.empty() ? "De database \"" + m_path + "\" bevat geen tabel Users."
                                             : "De database op " + location
                                    + " bevat geen tabel Users, of deze gebruiker mag ze niet lezen.");
    }
    // Collects every missing column into one message, separated by commas, so the operator sees
    // them all at once.
    std::string missing;
    for (auto column : UserColumns) {
        if (std::ranges::find(present, column) == present.end()) {
            missing += (missing.empty() ? "" : ", ") + std::string(column);
        }
    }
    if (!missing.empty()) {
        throw DatabaseError(DatabaseError::Kind::WrongLayout,
                            "In de tabel Users van " + (location.empty() ? "\"" + m_path + "\"" : location)
                                + " ontbreken de kolommen: " + missing + ".");
    }
}

void RecordSource::Refresh()
{
    RefreshWith([&](const std::string& query) {
        // The statement runs whole, as a subquery, so that only its ids leave the database.
        std::string keysetSql = db::sql::IdsOf(m_db->engine(), query);
        // With a search text, the ids are kept only where the contains function finds the folded
        // text. The function is given the lists of letters so that it folds case in the same way
        // on every engine.
        if (!m_filter.empty()) {
            const auto& [letters, folded] = FoldedLetters();
            keysetSql += " WHERE " + db::sql::SearchCondition(m_db->engine(), ContainsFunctionName, letters, folded);
        }
        const auto keyset = m_db->Prepare(keysetSql);
        const std::string needle = FoldCase(m_filter);
        if (!m_filter.empty()) {
            keyset->Bind(1, std::string_view(needle));
        }
        std::vector<std::int64_t> ids;
        // The previous number of ids serves as a guess at how many will come back this time.
        ids.reserve(m_ids.size());
        while (keyset->Step()) {
            ids.push_back(keyset->Int64(0));
        }
        idsRead += static_cast<std::int64_t>(ids.size());
        return ids;
    });
}

// `keyset` gives the ids in their final order. The statement is still prepared so that its column
// names are known.
void RecordSource::RefreshWith(const std::function<std::vector<std::int64_t>(const std::string& query)>& keyset)
{
    // Does nothing when the database is not yet open; Open sets the deadline itself once it
    // connects.
    BeginOperation();
    Open();
    DropPending();
    std::vector<std::string> names;
    std::vector<std::string> keys;
    std::vector<std::int64_t> ids;
    try {
        // A DatabaseError thrown in here is not a db::Error and passes up as it is.
        const std::string query = db::sql::ForEngine(m_db->engine(), m_statement);
        const auto statement = m_db->Prepare(query);
        for (int c = 0; c < statement->ColumnCount(); ++c) {
            names.push_back(statement->ColumnName(c));
            keys.push_back(Lower(names.back()));
        }
        if (std::ranges::find(keys, "id") == keys.end()) {
            throw DatabaseError(DatabaseError::Kind::WrongLayout, "De opdracht \"" + m_statement + "\" geeft geen id.");
        }
        ids = keyset(query);
    } catch (const db::Error& error) {
        Fail(error, "het opvragen van de gebruikers");
    }
    // The members are replaced only after every query has succeeded, so a throw leaves the
    // previous column names and ids in place. The page cache is then emptied, and the first row
    // becomes current.
    m_columnNames = std::move(names);
    m_columnKeys = std::move(keys);
    m_idColumn = *ColumnIndex("id");
    m_ids = std::move(ids);
    m_pages.clear();
    m_pageOrder.clear();
    m_current = 0;
    m_noMatch = false;
}

void RecordSource::RefreshId(std::optional<std::int64_t> id)
{
    RefreshWith([&](const std::string&) {
        std::vector<std::int64_t> ids;
        // Without an id, or with one that no longer exists, the set is empty.
        if (id) {
            const auto exists = m_db->Prepare(db::sql::UserExists(m_db->engine()));
            exists->Bind(1, *id);
            if (exists->Step()) {
                ids.push_back(*id);
            }
        }
        return ids;
    });
}

// Every user with that radionaam, in the order the statement returns them; the record source's own
// statement only supplies the columns.
void RecordSource::RefreshRadionaam(const std::string& radionaam)
{
    RefreshWith([&](const std::string&) {
        std::vector<std::int64_t> ids;
        const auto named = m_db->Prepare(db::sql::IdsWithRadionaam(m_db->engine()));
        named->Bind(1, std::string_view(radionaam));
        while (named->Step()) {
            ids.push_back(named->Int64(0));
        }
        return ids;
    });
}

// The caller must pass a row below m_ids.size(). For example, row 600 is on page 2, which covers
// rows 512 to 767; with 700 ids that page holds 188 rows. The function is const but fills the
// cache.
const RecordSource::Page& RecordSource::PageOf(std::size_t row) const
{
    const std::size_t index = row / PageSize;
    if (m_pages.size() <= index) {
        m_pages.resize(index + 1);
    }
    if (m_pages[index]) {
        return *m_pages[index];
    }
    BeginOperation();
    const std::size_t first = index * PageSize;
    const std::size_t count = std::min(PageSize, m_ids.size() - first);
    const std::size_t columns = m_columnKeys.size();
    auto page = std::make_unique<Page>();
    page->cells.assign(count * columns, {0, NullSize});
    page->stored.assign(count, false);
    // A row that has gone since the Refresh keeps its id and reads as Null otherwise.
    for (std::size_t i = 0; i < count; ++i) {
        // The ids come from the keyset and not from the query, so a row deleted since the Refresh
        // still shows its id.
        const std::string id = std::to_string(m_ids[first + i]);
        page->cells[i * columns + m_idColumn]
            = {static_cast<std::uint32_t>(page->text.size()), static_cast<std::uint32_t>(id.size())};
        page->text += id;
    }
    try {
        if (!m_pageQuery) {
            // One statement with 256 parameters is prepared once and kept for every page.
            m_pageQuery = m_db->PreparePersistent(db::sql::UsersWithIds(m_db->engine(), PageSize));
        }
        std::unordered_map<std::int64_t, std::size_t> slotOf;
        for (std::size_t i = 0; i < PageSize; ++i) {
            if (i < count) {
                m_pageQuery->Bind(static_cast<int>(i + 1), m_ids[first + i]);
                slotOf.emplace(m_ids[first + i], i);
            } else {
                // Unused parameters are bound to Null, which is never equal to any id, so a short
                // page only finds its own rows.
                m_pageQuery->BindNull(static_cast<int>(i + 1));
            }
        }
        std::vector<std::optional<std::size_t>> targetOf;
        // Each result column is matched to this source's column of the same name, ignoring case. A
        // column the source does not have is skipped.
        for (int c = 0; c < m_pageQuery->ColumnCount(); ++c) {
            targetOf.push_back(ColumnIndex(m_pageQuery->ColumnName(c)));
        }
        const int idResult = static_cast<int>(std::ranges::find(targetOf, m_idColumn) - targetOf.begin());
        while (m_pageQuery->Step()) {
            const auto slot = slotOf.find(m_pageQuery->Int64(idResult));
            if (slot == slotOf.end()) {
                continue;
            }
            page->stored[slot->second] = true;
            for (int c = 0; c < static_cast<int>(targetOf.size()); ++c) {
                const auto text = m_pageQuery->Text(c);
                // A Null leaves the cell Null, and the id cell was already filled from the keyset.
                if (!targetOf[c] || !text || c == idResult) {
                    continue;
                }
                page->cells[slot->second * columns + *targetOf[c]]
                    = {static_cast<std::uint32_t>(page->text.size()), static_cast<std::uint32_t>(text->size())};
                page->text.append(*text);
            }
        }
    } catch (const db::Error& error) {
        if (m_pageQuery) {
            m_pageQuery->Reset();
        }
        Fail(error, "het lezen van de gebruikers");
    }
    // The statement is reset after every page, and also on an error, so the next page can bind it
    // again.
    m_pageQuery->Reset();
    m_pages[index] = std::move(page);
    m_pageOrder.push_back(index);
    // Pages leave in the order they were loaded, not the order they were used. The 65th page to
    // load drops the first one, even if that page was just read.
    while (m_pageOrder.size() > PagesKept) {
        m_pages[m_pageOrder.front()].reset();
        m_pageOrder.pop_front();
    }
    return *m_pages[index];
}

// Drops the page that holds `row` and every page after it. For example, row 300 drops page 1 and
// all later pages. Writes use this because an edit changes the row and a delete shifts the rows
// after it.
void RecordSource::ForgetPagesFrom(std::size_t row)
{
    const std::size_t index = row / PageSize;
    if (index < m_pages.size()) {
        m_pages.resize(index);
    }
    std::erase_if(m_pageOrder, [index](std::size_t held) { return held >= index; });
}

// Only the current row's page is dropped, so its rows are read again on their next use.
void RecordSource::Resync()
{
    const std::size_t index = m_current / PageSize;
    if (index < m_pages.size() && m_pages[index]) {
        m_pages[index].reset();
        std::erase(m_pageOrder, index);
    }
}

// A binary search over the ids, which is right only when the rows are sorted ascending on
// `column`. Each step runs one query, so 100000 rows take about 17 queries. It returns
// m_ids.size() when every row comes before `prefix`.
std::size_t RecordSource::FirstRowAtOrAfter(std::string_view column, std::string_view prefix) const
{
    const std::size_t sortColumn = RequireColumn(column);
    if (m_ids.empty()) {
        return 0;
    }
    BeginOperation();
    try {
        // The table compares, so that its order of the column decides, as it does for the statement's order.
        const auto before = m_db->Prepare(db::sql::ComesBefore(m_db->engine(), m_columnNames[sortColumn]));
        before->Bind(1, prefix);
        // A Null value sorts first; a row that has gone since the Refresh counts as coming before.
        const auto comesBefore = [&](std::int64_t id) {
            before->Bind(2, id);
            const bool result = !before->Step() || before->IsNull(0) || before->Int64(0) != 0;
            before->Reset();
            return result;
        };
        // partition_point needs every row that comes before to precede every row that does not,
        // which the sorted order gives.
        const auto found = std::partition_point(m_ids.begin(), m_ids.end(), comesBefore);
        return static_cast<std::size_t>(found - m_ids.begin());
    } catch (const db::Error& error) {
        Fail(error, "het zoeken in de gebruikers");
    }
}

// `value`, when given, is bound to the statement's first parameter. The statement must return a
// row.
std::int64_t RecordSource::CountOf(const std::string& statement, std::optional<std::string_view> value) const
{
    BeginOperation();
    try {
        const auto count = m_db->Prepare(statement);
        if (value) {
            count->Bind(1, *value);
        }
        count->Step();
        return count->Int64(0);
    } catch (const db::Error& error) {
        Fail(error, "het tellen van de gebruikers");
    }
}

std::int64_t RecordSource::TableCount() const
{
    RequireOpen();
    return CountOf(db::sql::CountUsers, std::nullopt);
}

std::int64_t RecordSource::CountWithRadionaam(std::string_view radionaam) const
{
    RequireOpen();
    return CountOf(db::sql::CountSameRadionaam(m_db->engine()), radionaam);
}

// The first id the query gives for this radionaam other than `except`, or nullopt when no other
// user has it.
std::optional<std::int64_t> RecordSource::OtherIdWithRadionaam(const std::string& radionaam, std::int64_t except) const
{
    RequireOpen();
    BeginOperation();
    try {
        const auto other = m_db->Prepare(db::sql::OtherIdWithRadionaam(m_db->engine()));
        other->Bind(1, std::string_view(radionaam));
        other->Bind(2, except);
        if (other->Step()) {
            return other->Int64(0);
        }
        return std::nullopt;
    } catch (const db::Error& error) {
        Fail(error, "het zoeken van de radionaam");
    }
}

// An edit that does not write radionaam checks the stored name instead. Adding passes 0 as the id
// to leave out.
void RecordSource::CheckRadionaamFree(std::int64_t id, const ReadRow& ours, const std::optional<ReadRow>& before)
{
    const auto written = std::ranges::find(ours, "radionaam", &ReadRow::value_type::first);
    FieldValue name;
    if (written != ours.end()) {
        name = written->second;
    } else if (before) {
        name = std::ranges::find(*before, "radionaam", &ReadRow::value_type::first)->second;
    }
    // Nothing to check when the name is Null, or when an added row does not set it.
    if (!name) {
        return;
    }
    // Blanks around the name count as the editor's save counts them: not at all.
    const auto first = name->find_first_not_of(' ');
    const std::string trimmed
        = first == std::string::npos ? std::string() : name->substr(first, name->find_last_not_of(' ') - first + 1);
    // For example, "  Jan " is checked as "Jan". A name of blanks only is checked as the empty
    // text.
    if (const auto other = OtherIdWithRadionaam(trimmed, id)) {
        throw NameTaken(*other, trimmed);
    }
}

std::vector<std::string> RecordSource::SharedRadionamen() const
{
    RequireOpen();
    BeginOperation();
    std::vector<std::string> names;
    try {
        const auto shared = m_db->Prepare(db::sql::SharedRadionamen(m_db->engine()));
        while (shared->Step()) {
            // A Null name is listed as the empty text.
            names.emplace_back(shared->Text(0).value_or(""));
        }
    } catch (const db::Error& error) {
        Fail(error, "het zoeken van dubbele radionamen");
    }
    return names;
}

void RecordSource::RequireOpen() const
{
    if (!m_db) {
        throw DatabaseError(DatabaseError::Kind::Other, "De database \"" + m_path + "\" is niet geopend.");
    }
}

// Any move discards an AddNew or Edit that was not saved.
void RecordSource::DropPending()
{
    m_pending = Pending::None;
    m_pendingValues.clear();
}

void RecordSource::MoveFirst()
{
    DropPending();
    m_current = 0;
}

// The current row can reach m_ids.size(), one past the last row, and then stops there.
void RecordSource::MoveNext()
{
    DropPending();
    if (m_current < m_ids.size()) {
        ++m_current;
    }
}

void RecordSource::MovePrevious()
{
    DropPending();
    if (m_current > 0) {
        --m_current;
    }
}

// With no rows, 0 is both the first row and the end.
void RecordSource::MoveLast()
{
    DropPending();
    m_current = m_ids.empty() ? 0 : m_ids.size() - 1;
}

// For example, with 10 rows a request for row 50 gives 10, the end.
void RecordSource::AbsolutePosition(std::size_t row)
{
    DropPending();
    m_current = std::min(row, m_ids.size());
}

// `name` is lower-cased character by character and compared with the keys, which are already lower
// case, so "RadioNaam" finds "radionaam".
std::optional<std::size_t> RecordSource::ColumnIndex(std::string_view name) const
{
    const auto same = [name](const std::string& key) {
        return key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char k, char n) {
                   return k == static_cast<char>(std::tolower(static_cast<unsigned char>(n)));
               });
    };
    const auto found = std::ranges::find_if(m_columnKeys, same);
    if (found == m_columnKeys.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - m_columnKeys.begin());
}

std::size_t RecordSource::RequireColumn(std::string_view name) const
{
    const auto column = ColumnIndex(name);
    if (!column) {
        throw DatabaseError(DatabaseError::Kind::WrongLayout,
                            "De kolom \"" + std::string(name) + "\" bestaat niet in \"" + m_path + "\".");
    }
    return *column;
}

std::int64_t RecordSource::IdsRead()
{
    return idsRead;
}

// Sets the deadline before handing out the connection.
db::Connection& RecordSource::Connection()
{
    RequireOpen();
    BeginOperation();
    return *m_db;
}

void RecordSource::RequireCurrentRow() const
{
    if (Eof()) {
        throw DatabaseError(DatabaseError::Kind::NoCurrentRow, "Er is geen huidige gebruiker.");
    }
}

// A row or column out of range reads as Null. Reading a cell may load its whole page.
std::optional<std::string_view> RecordSource::Cell(std::size_t row, std::size_t column) const
{
    if (row >= m_ids.size() || column >= m_columnKeys.size()) {
        return std::nullopt;
    }
    const Page& page = PageOf(row);
    const auto& cell = page.cells[(row % PageSize) * m_columnKeys.size() + column];
    if (cell.size == NullSize) {
        return std::nullopt;
    }
    return std::string_view(page.text).substr(cell.begin, cell.size);
}

bool RecordSource::Vanished(std::size_t row) const
{
    return row < m_ids.size() && !PageOf(row).stored[row % PageSize];
}

// Only criteria of the form "id=<number>" are understood. A criterion that does not parse throws
// before the pending write is dropped.
void RecordSource::FindFirst(const std::string& criterion)
{
    const auto id = ParseIdCriterion(criterion);
    if (!id) {
        throw DatabaseError(DatabaseError::Kind::Other, "Ongeldig zoekcriterium \"" + criterion + "\".");
    }
    DropPending();
    const auto found = std::ranges::find(m_ids, *id);
    // Both the loaded ids and the table are checked. When nothing matches, the current row stays
    // where it was, and only m_noMatch is set.
    m_noMatch = found == m_ids.end() || !StillStored(*id);
    if (!m_noMatch) {
        m_current = static_cast<std::size_t>(found - m_ids.begin());
    }
}

bool RecordSource::StillStored(std::int64_t id) const
{
    BeginOperation();
    try {
        const auto exists = m_db->Prepare(db::sql::UserExists(m_db->engine()));
        exists->Bind(1, id);
        return exists->Step();
    } catch (const db::Error& error) {
        Fail(error, "het zoeken van de gebruiker");
    }
}

FieldValue RecordSource::Fields(std::string_view name) const
{
    const std::size_t column = RequireColumn(name);
    // A value set since AddNew or Edit is read first. While adding, a column not yet set reads as
    // Null, even with no current row.
    if (m_pending != Pending::None) {
        for (const auto& [pendingColumn, value] : m_pendingValues) {
            if (pendingColumn == column) {
                return value;
            }
        }
        if (m_pending == Pending::Adding) {
            return std::nullopt;
        }
    }
    RequireCurrentRow();
    const auto cell = Cell(m_current, column);
    return cell ? FieldValue(std::string(*cell)) : std::nullopt;
}

void RecordSource::Fields(std::string_view name, FieldValue value)
{
    if (m_pending == Pending::None) {
        throw DatabaseError(DatabaseError::Kind::Other, "Een veld kan alleen na AddNew of Edit gezet worden.");
    }
    const std::size_t column = RequireColumn(name);
    if (column == m_idColumn) {
        throw DatabaseError(DatabaseError::Kind::Other, "Het veld id wordt door de database toegekend.");
    }
    // Setting a column again replaces its value but keeps its place. The order of the first sets
    // is the order of the parameters in Update.
    for (auto& [pendingColumn, pendingValue] : m_pendingValues) {
        if (pendingColumn == column) {
            pendingValue = std::move(value);
            return;
        }
    }
    m_pendingValues.emplace_back(column, std::move(value));
}

// Requires the id column only so that the new row can later be found by its id.
void RecordSource::AddNew()
{
    RequireColumn("id");
    m_pending = Pending::Adding;
    m_pendingValues.clear();
}

// The row is fixed at the moment of Edit, and m_editId is the row that Update writes.
void RecordSource::Edit()
{
    RequireCurrentRow();
    m_editId = m_ids[m_current];
    m_pending = Pending::Editing;
    m_pendingValues.clear();
}

void RecordSource::Update()
{
    if (m_pending == Pending::None) {
        throw DatabaseError(DatabaseError::Kind::Other, "Update zonder AddNew of Edit.");
    }
    const bool adding = m_pending == Pending::Adding;
    // The SQL takes one parameter for each pending value in order. An update then takes the id as
    // its last parameter.
    std::vector<std::string> columns;
    for (const auto& pending : m_pendingValues) {
        columns.push_back(m_columnNames[pending.first]);
    }
    const std::string text
        = adding ? db::sql::InsertUser(m_db->engine(), columns) : db::sql::UpdateUser(m_db->engine(), columns);
    // The values are moved out and the write is dropped before anything is stored, so a failed
    // Update leaves nothing pending.
    const auto pendingValues = std::move(m_pendingValues);
    DropPending();
    ReadRow ours;
    for (const auto& [column, value] : pendingValues) {
        ours.emplace_back(m_columnKeys[column], value);
    }

    BeginOperation();
    try {
        m_db->Begin();
    } catch (const db::Error& error) {
        m_expected.reset();
        Fail(error, "het bewaren van de gebruiker");
    }
    std::int64_t id = m_editId;
    try {
        std::optional<ReadRow> before;
        // The stored row is read inside the transaction, so the checks and the log see the same
        // row that is written.
        if (!adding && (m_author || m_expected)) {
            before = StoredRow(m_editId);
            if (!before) {
                throw DatabaseError(DatabaseError::Kind::NoCurrentRow,
                                    "Deze gebruiker bestaat niet meer in \"" + m_path
                                        + "\": hij is intussen verwijderd.");
            }
            CheckExpected(m_editId, *before, ours);
        }
        // This check was asked for the next write only, and the flag is cleared however the write
        // ends.
        if (m_freeRadionaam) {
            CheckRadionaamFree(adding ? 0 : m_editId, ours, before);
        }
        bool gone = false;
        try {
            const auto write = m_db->Prepare(text);
            int index = 1;
            for (const auto& [column, value] : pendingValues) {
                if (value) {
                    write->Bind(index, *value);
                } else {
                    write->BindNull(index);
                }
                ++index;
            }
            // For example, writing 3 columns binds them to parameters 1 to 3 and the id to 4.
            if (!adding) {
                write->Bind(index, m_editId);
            }
            write->Step();
            if (adding) {
                id = m_db->LastInsertId();
            } else {
                // An update that touched no row means the user was deleted after `before` was
                // read, or after Edit when no row was read.
                gone = m_db->Changes() == 0;
            }
        } catch (const db::Error& error) {
            m_db->Rollback();
            if (adding) {
                FailAdding(error);
            }
            Fail(error, "het bewaren van de gebruiker");
        }
        if (gone) {
            throw DatabaseError(DatabaseError::Kind::NoCurrentRow,
                                "Deze gebruiker bestaat niet meer in \"" + m_path + "\": hij is intussen verwijderd.");
        }
        // The log entry is written in the same transaction as the user, so both are committed or
        // neither is.
        if (m_author) {
            ChangeEntry entry;
            entry.action = adding ? ChangeAction::Added : ChangeAction::Changed;
            entry.userId = id;
            const auto name = std::ranges::find(ours, "radionaam", &ReadRow::value_type::first);
            if (name != ours.end()) {
                entry.radionaam = name->second.value_or("");
            }
            if (!adding) {
                // An edit that does not write radionaam still logs the name stored before.
                if (name == ours.end()) {
                    entry.radionaam
                        = std::ranges::find(*before, "radionaam", &ReadRow::value_type::first)->second.value_or("");
                }
                std::vector<std::string> columns;
                std::vector<FieldValue> old;
                std::vector<FieldValue> now;
                for (const auto& [column, value] : ours) {
                    const auto stored = std::ranges::find(*before, column, &ReadRow::value_type::first);
                    if (stored != before->end()) {
                        columns.push_back(column);
                        old.push_back(stored->second);
                        now.push_back(value);
                    }
                }
                // Only columns that the stored row has are compared, and the scrambler takes part
                // in the comparison.
                entry.columns = ChangedColumns(columns, old, now, m_scrambler);
            }
            // A save that changes nothing is no change.
            if (adding || !entry.columns.empty()) {
                Log(entry);
            }
        }
        try {
            m_db->Commit();
        } catch (const db::Error& error) {
            Fail(error, "het bewaren van de gebruiker");
        }
    } catch (...) {
        // Any failure, including a conflict or a taken name, rolls back the transaction and ends
        // Expect and the radionaam check.
        m_db->Rollback();
        m_expected.reset();
        m_freeRadionaam = false;
        throw;
    }
    m_expected.reset();
    m_freeRadionaam = false;
    // A new row joins the end of the list and becomes current, until a Refresh sorts it into
    // place. For example, adding to 700 rows makes row 700 current and drops page 2.
    if (adding) {
        m_ids.push_back(id);
        m_current = m_ids.size() - 1;
    }
    ForgetPagesFrom(m_current);
}

std::optional<ReadRow> RecordSource::StoredRow(std::int64_t id)
{
    // The first 20 names of UserColumns, built once and shared by every call.
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names;
        for (std::size_t column = 0; column < WrittenColumns; ++column) {
            names.emplace_back(UserColumns[column]);
        }
        return names;
    }();
    try {
        // On a server the row stays locked until the write commits, as the write lock of the file keeps it.
        const auto read = m_db->Prepare(db::sql::StoredUser(m_db->engine(), columns));
        read->Bind(1, id);
        if (!read->Step()) {
            return std::nullopt;
        }
        ReadRow row;
        for (std::size_t column = 0; column < WrittenColumns; ++column) {
            const auto value = read->Text(static_cast<int>(column));
            row.emplace_back(columns[column], value ? FieldValue(std::string(*value)) : std::nullopt);
        }
        return row;
    } catch (const db::Error& error) {
        Fail(error, "het lezen van de gebruiker");
    }
}

// Does nothing without Expect. A conflict reports the user's stored radionaam, the differences and
// the stored row.
void RecordSource::CheckExpected(std::int64_t id, const ReadRow& stored, const ReadRow& ours)
{
    if (!m_expected) {
        return;
    }
    // An update is checked on the columns it writes; a delete on every column read.
    ReadRow asRead;
    // `ours` is empty for a delete, so every column read is compared. For an update, only the
    // written columns are compared: writing radionaam alone compares radionaam alone.
    for (const auto& read : *m_expected) {
        if (ours.empty() || std::ranges::find(ours, read.first, &ReadRow::value_type::first) != ours.end()) {
            asRead.push_back(read);
        }
    }
    auto differences = ChangedSinceRead(asRead, stored, ours, m_scrambler);
    if (!differences.empty()) {
        const auto name = std::ranges::find(stored, "radionaam", &ReadRow::value_type::first);
        throw WriteConflict(id, name == stored.end() ? std::string() : name->second.value_or(""),
                            std::move(differences), stored);
    }
}

void RecordSource::Log(const ChangeEntry& entry)
{
    RecordChange(*m_db, m_path, *m_author, entry);
}

// The scrambler pointer is kept and used by later saves, so the Encryptie must stay alive while
// the log is kept.
void RecordSource::LogChanges(ChangeAuthor author, const Encryptie* scrambler)
{
    m_author = std::move(author);
    m_scrambler = scrambler;
}

// Holds for the next Update or Delete only; both reset it however they end.
void RecordSource::Expect(ReadRow asRead)
{
    m_expected = std::move(asRead);
}

// Reads through Fields, so a value set and not yet saved is shown in place of the stored one.
ReadRow RecordSource::CurrentRow() const
{
    ReadRow row;
    for (std::size_t column = 0; column < WrittenColumns; ++column) {
        row.emplace_back(std::string(UserColumns[column]), Fields(UserColumns[column]));
    }
    return row;
}

// Logs the entries and runs `alongside` in one transaction, so the log holds them only if
// `alongside` succeeds.
void RecordSource::RecordAlongside(const std::vector<ChangeEntry>& entries, const std::function<void()>& alongside)
{
    if (!m_author) {
        throw DatabaseError(DatabaseError::Kind::Other, "Er is geen auteur voor het wijzigingslogboek.");
    }
    Open();
    BeginOperation();
    try {
        m_db->Begin();
    } catch (const db::Error& error) {
        Fail(error, "het bijhouden van de wijziging");
    }
    // A throw from the log, from `alongside` or from the commit rolls everything back.
    try {
        for (const ChangeEntry& entry : entries) {
            Log(entry);
        }
        alongside();
        try {
            m_db->Commit();
        } catch (const db::Error& error) {
            Fail(error, "het bijhouden van de wijziging");
        }
    } catch (...) {
        m_db->Rollback();
        throw;
    }
}

// A table that has handed out its highest id refuses a new row as "full"; say that, not that the disk is full.
[[noreturn]] void RecordSource::FailAdding(const db::Error& error)
{
    // Only a "full" failure can mean the ids have run out. HighestIds is tried first, and
    // HighestStoredId is used when that statement cannot be prepared.
    if (error.failure() == db::Failure::Full) {
        std::unique_ptr<db::Statement> highest;
        // Without AUTOINCREMENT there is no record of the ids given: then the ids of the table itself tell.
        try {
            highest = m_db->Prepare(db::sql::HighestIds(m_db->engine()));
        } catch (const db::Error&) {
            try {
                highest = m_db->Prepare(db::sql::HighestStoredId(m_db->engine()));
            } catch (const db::Error&) {
                highest.reset();
            }
        }
        try {
            // The DatabaseError thrown here is not a db::Error, so it passes the catch below and
            // reaches the caller.
            while (highest && highest->Step()) {
                if (highest->Int64(0) == std::numeric_limits<std::int64_t>::max()) {
                    throw DatabaseError(DatabaseError::Kind::Other,
                                        "Er kan geen nieuwe gebruiker meer bij in \"" + m_path + "\": het hoogste id ("
                                            + std::to_string(std::numeric_limits<std::int64_t>::max())
                                            + ") is al gebruikt, en een id wordt nooit opnieuw gegeven.");
                }
            }
        } catch (const db::Error&) {
            // The disk may be full after all: say so below.
        }
    }
    Fail(error, "het bewaren van de gebruiker");
}

// The row is read, checked and logged inside a transaction only when an author or Expect asks for
// it; otherwise the delete runs alone.
void RecordSource::Delete()
{
    RequireCurrentRow();
    BeginOperation();
    const std::int64_t id = m_ids[m_current];
    const bool guarded = m_author || m_expected;
    if (guarded) {
        try {
            m_db->Begin();
        } catch (const db::Error& error) {
            m_expected.reset();
            Fail(error, "het verwijderen van de gebruiker");
        }
    }
    try {
        // When the row is already gone, nothing is checked or logged, and the delete removes
        // nothing.
        const std::optional<ReadRow> before = guarded ? StoredRow(id) : std::nullopt;
        if (before) {
            CheckExpected(id, *before, {});
        }
        try {
            const auto remove = m_db->Prepare(db::sql::DeleteUser(m_db->engine()));
            remove->Bind(1, id);
            remove->Step();
        } catch (const db::Error& error) {
            Fail(error, "het verwijderen van de gebruiker");
        }
        if (m_author && before) {
            ChangeEntry entry;
            entry.action = ChangeAction::Deleted;
            entry.userId = id;
            entry.radionaam = std::ranges::find(*before, "radionaam", &ReadRow::value_type::first)->second.value_or("");
            Log(entry);
        }
        if (guarded) {
            try {
                m_db->Commit();
            } catch (const db::Error& error) {
                Fail(error, "het verwijderen van de gebruiker");
            }
        }
    } catch (...) {
        if (guarded) {
            m_db->Rollback();
        }
        m_expected.reset();
        throw;
    }
    m_expected.reset();
    // The next row takes the deleted row's place and becomes current; after the last row, the end
    // is current. For example, deleting row 5 of 10 makes the former row 6 the new row 5.
    m_ids.erase(m_ids.begin() + static_cast<std::ptrdiff_t>(m_current));
    ForgetPagesFrom(m_current);
}

} // namespace gb
