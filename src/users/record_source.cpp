#include "record_source.h"

#include "components/file_error.h"
#include "components/path_rule.h"
#include "database_error.h"
#include "row_check.h"
#include "schema.h"
#include "search_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>
#include <sqlite3.h>
#include <thread>
#include <unordered_map>

namespace gb {
namespace {

// How long a write waits for the studio software to release the database.
constexpr int BusyTimeoutMs = 8000;
// Rows read at a time when a row is first needed, and how many such pages are kept.
constexpr std::size_t PageSize = 256;
constexpr std::size_t PagesKept = 64;
constexpr std::uint32_t NullSize = UINT32_MAX;
// The columns a save writes: the first of UserColumns, voornaam to zo.
constexpr std::size_t WrittenColumns = 20;

// A write takes the database's write lock at once, so that what it reads of the row stays true until it commits.
constexpr const char* BeginWriteSql = "BEGIN IMMEDIATE";
constexpr const char* CommitSql = "COMMIT";
constexpr const char* RollbackSql = "ROLLBACK";

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Quoted(std::string_view identifier)
{
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Finalises a prepared statement when it goes out of scope.
struct PreparedStatement
{
    sqlite3_stmt* handle = nullptr;
    ~PreparedStatement() { sqlite3_finalize(handle); }
};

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

// gb_contains(folded, text...): true when the folded search text occurs in one of the texts.
void ContainsFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    const auto* folded = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const std::string_view needle(folded ? folded : "",
                                  folded ? static_cast<std::size_t>(sqlite3_value_bytes(values[0])) : 0);
    for (int i = 1; i < count; ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
        if (text
            && ContainsFolded(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[i]))),
                              needle)) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

} // namespace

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
    struct CellSpan
    {
        std::uint32_t begin;
        std::uint32_t size; // NullSize for Null
    };
    std::string text;
    std::vector<CellSpan> cells; // row-major, in this source's column order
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

void RecordSource::Close()
{
    sqlite3_finalize(m_pageQuery);
    m_pageQuery = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_openPath.clear();
}

[[noreturn]] void RecordSource::Fail(int code, const std::string& doing) const
{
    ThrowDatabaseError(code, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code), m_path, doing);
}

void RecordSource::Open()
{
    if (m_db && m_openPath == m_path) {
        return;
    }
    Close();
    std::error_code error;
    const std::filesystem::path file(m_path);
    if (!std::filesystem::is_regular_file(file, error)) {
        const auto folder = file.parent_path();
        if (std::filesystem::exists(file, error)) {
            throw DatabaseError(DatabaseError::Kind::NotADatabase, "\"" + m_path + "\" is geen databasebestand.");
        }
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
    try {
        // The database folder's own file is never written through a link that leads out of the folder.
        WriteTarget(m_path, LinkScope::SameFolder);
    } catch (const FileError& refused) {
        throw DatabaseError(DatabaseError::Kind::Other, refused.what());
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError(DatabaseError::Kind::Other,
                            "De database \"" + m_path + "\" kan niet geopend worden: " + detail + ".");
    }
    m_db = db;
    sqlite3_busy_handler(m_db, &RecordSource::WaitForLock, this);
    sqlite3_extended_result_codes(m_db, 1);
    try {
        // Rows are read in the statement's order, not the file's: a cache that holds the whole table of a large
        // station (64 MB at most, taken only as used) saves reading the same pages again.
        int rc = sqlite3_exec(m_db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_create_function_v2(m_db, "gb_contains", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                            &ContainsFunction, nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            Fail(rc, "het openen van de database");
        }
        CheckLayout();
    } catch (...) {
        Close();
        throw;
    }
    m_openPath = m_path;
}

void RecordSource::BeginOperation() const
{
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_busyTimeout);
}

int RecordSource::WaitForLock(void* source, int)
{
    const auto deadline = static_cast<const RecordSource*>(source)->m_deadline;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
        return 0;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(5), deadline - now));
    return 1;
}

void RecordSource::CheckLayout()
{
    // A foreign file only shows itself at the first query, so ask for the table's columns right away.
    PreparedStatement info;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA table_info(\"Users\")", -1, &info.handle, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, "het lezen van de tabel Users");
    }
    std::vector<std::string> present;
    while ((rc = sqlite3_step(info.handle)) == SQLITE_ROW) {
        present.push_back(Lower(reinterpret_cast<const char*>(sqlite3_column_text(info.handle, 1))));
    }
    if (rc != SQLITE_DONE) {
        Fail(rc, "het lezen van de tabel Users");
    }
    if (present.empty()) {
        throw DatabaseError(DatabaseError::Kind::WrongLayout, "De database \"" + m_path + "\" bevat geen tabel Users.");
    }
    std::string missing;
    for (auto column : UserColumns) {
        if (std::ranges::find(present, column) == present.end()) {
            missing += (missing.empty() ? "" : ", ") + std::string(column);
        }
    }
    if (!missing.empty()) {
        throw DatabaseError(DatabaseError::Kind::WrongLayout,
                            "In de tabel Users van \"" + m_path + "\" ontbreken de kolommen: " + missing + ".");
    }
}

void RecordSource::Refresh()
{
    BeginOperation();
    Open();
    DropPending();
    PreparedStatement statement;
    int rc = sqlite3_prepare_v2(m_db, m_statement.c_str(), -1, &statement.handle, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, "het opvragen van de gebruikers");
    }
    std::vector<std::string> names;
    std::vector<std::string> keys;
    for (int c = 0; c < sqlite3_column_count(statement.handle); ++c) {
        names.emplace_back(sqlite3_column_name(statement.handle, c));
        keys.push_back(Lower(names.back()));
    }
    const auto idColumn = std::ranges::find(keys, "id");
    if (idColumn == keys.end()) {
        throw DatabaseError(DatabaseError::Kind::WrongLayout, "De opdracht \"" + m_statement + "\" geeft geen id.");
    }
    // The statement runs whole, as a subquery, so that only its ids leave SQLite.
    PreparedStatement keyset;
    std::string keysetSql = "SELECT \"id\" FROM (" + m_statement + ")";
    if (!m_filter.empty()) {
        keysetSql += std::string(" WHERE ") + sql::SearchCondition;
    }
    rc = sqlite3_prepare_v2(m_db, keysetSql.c_str(), -1, &keyset.handle, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, "het opvragen van de gebruikers");
    }
    const std::string folded = FoldCase(m_filter);
    if (!m_filter.empty()) {
        sqlite3_bind_text(keyset.handle, 1, folded.data(), static_cast<int>(folded.size()), SQLITE_STATIC);
    }
    std::vector<std::int64_t> ids;
    ids.reserve(m_ids.size());
    while ((rc = sqlite3_step(keyset.handle)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(keyset.handle, 0));
    }
    if (rc != SQLITE_DONE) {
        Fail(rc, "het opvragen van de gebruikers");
    }
    m_columnNames = std::move(names);
    m_columnKeys = std::move(keys);
    m_idColumn = *ColumnIndex("id");
    m_ids = std::move(ids);
    m_pages.clear();
    m_pageOrder.clear();
    m_current = 0;
    m_noMatch = false;
}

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
    int rc = SQLITE_OK;
    if (!m_pageQuery) {
        std::string sql = "SELECT * FROM \"Users\" WHERE \"id\" IN (?";
        for (std::size_t i = 1; i < PageSize; ++i) {
            sql += ",?";
        }
        rc = sqlite3_prepare_v3(m_db, (sql + ")").c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_pageQuery, nullptr);
        if (rc != SQLITE_OK) {
            Fail(rc, "het lezen van de gebruikers");
        }
    }
    const std::size_t first = index * PageSize;
    const std::size_t count = std::min(PageSize, m_ids.size() - first);
    std::unordered_map<std::int64_t, std::size_t> slotOf;
    for (std::size_t i = 0; i < PageSize; ++i) {
        if (i < count) {
            sqlite3_bind_int64(m_pageQuery, static_cast<int>(i + 1), m_ids[first + i]);
            slotOf.emplace(m_ids[first + i], i);
        } else {
            sqlite3_bind_null(m_pageQuery, static_cast<int>(i + 1));
        }
    }
    const std::size_t columns = m_columnKeys.size();
    auto page = std::make_unique<Page>();
    page->cells.assign(count * columns, {0, NullSize});
    page->stored.assign(count, false);
    // A row that has gone since the Refresh keeps its id and reads as Null otherwise.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(m_ids[first + i]);
        page->cells[i * columns + m_idColumn]
            = {static_cast<std::uint32_t>(page->text.size()), static_cast<std::uint32_t>(id.size())};
        page->text += id;
    }
    std::vector<std::optional<std::size_t>> targetOf;
    for (int c = 0; c < sqlite3_column_count(m_pageQuery); ++c) {
        targetOf.push_back(ColumnIndex(sqlite3_column_name(m_pageQuery, c)));
    }
    const int idResult = static_cast<int>(std::ranges::find(targetOf, m_idColumn) - targetOf.begin());
    while ((rc = sqlite3_step(m_pageQuery)) == SQLITE_ROW) {
        const auto slot = slotOf.find(sqlite3_column_int64(m_pageQuery, idResult));
        if (slot == slotOf.end()) {
            continue;
        }
        page->stored[slot->second] = true;
        for (int c = 0; c < static_cast<int>(targetOf.size()); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_pageQuery, c));
            if (!targetOf[c] || !text || c == idResult) {
                continue;
            }
            const auto size = static_cast<std::uint32_t>(sqlite3_column_bytes(m_pageQuery, c));
            page->cells[slot->second * columns + *targetOf[c]] = {static_cast<std::uint32_t>(page->text.size()), size};
            page->text.append(text, size);
        }
    }
    sqlite3_reset(m_pageQuery);
    if (rc != SQLITE_DONE) {
        Fail(rc, "het lezen van de gebruikers");
    }
    m_pages[index] = std::move(page);
    m_pageOrder.push_back(index);
    while (m_pageOrder.size() > PagesKept) {
        m_pages[m_pageOrder.front()].reset();
        m_pageOrder.pop_front();
    }
    return *m_pages[index];
}

void RecordSource::ForgetPagesFrom(std::size_t row)
{
    const std::size_t index = row / PageSize;
    if (index < m_pages.size()) {
        m_pages.resize(index);
    }
    std::erase_if(m_pageOrder, [index](std::size_t held) { return held >= index; });
}

void RecordSource::Resync()
{
    const std::size_t index = m_current / PageSize;
    if (index < m_pages.size() && m_pages[index]) {
        m_pages[index].reset();
        std::erase(m_pageOrder, index);
    }
}

std::size_t RecordSource::FirstRowAtOrAfter(std::string_view column, std::string_view prefix) const
{
    const std::size_t sortColumn = RequireColumn(column);
    if (m_ids.empty()) {
        return 0;
    }
    BeginOperation();
    // The table compares, so that its collation of the column decides, as it does for the statement's order.
    PreparedStatement before;
    const std::string sql = "SELECT " + Quoted(m_columnNames[sortColumn]) + " < ? FROM \"Users\" WHERE \"id\" = ?";
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &before.handle, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, "het zoeken in de gebruikers");
    }
    sqlite3_bind_text(before.handle, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_TRANSIENT);
    // A Null value sorts first; a row that has gone since the Refresh counts as coming before.
    const auto comesBefore = [&](std::int64_t id) {
        sqlite3_bind_int64(before.handle, 2, id);
        const int step = sqlite3_step(before.handle);
        const bool result = step != SQLITE_ROW || sqlite3_column_type(before.handle, 0) == SQLITE_NULL
            || sqlite3_column_int(before.handle, 0) != 0;
        sqlite3_reset(before.handle);
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            Fail(step, "het zoeken in de gebruikers");
        }
        return result;
    };
    const auto found = std::partition_point(m_ids.begin(), m_ids.end(), comesBefore);
    return static_cast<std::size_t>(found - m_ids.begin());
}

std::int64_t RecordSource::CountOf(const char* statement, std::optional<std::string_view> value) const
{
    BeginOperation();
    PreparedStatement count;
    int rc = sqlite3_prepare_v2(m_db, statement, -1, &count.handle, nullptr);
    if (rc == SQLITE_OK && value) {
        rc = sqlite3_bind_text(count.handle, 1, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(count.handle);
    }
    if (rc != SQLITE_ROW) {
        Fail(rc, "het tellen van de gebruikers");
    }
    return sqlite3_column_int64(count.handle, 0);
}

std::int64_t RecordSource::TableCount() const
{
    RequireOpen();
    return CountOf(sql::CountUsers, std::nullopt);
}

std::int64_t RecordSource::CountWithRadionaam(std::string_view radionaam) const
{
    RequireOpen();
    return CountOf(sql::CountSameRadionaam, radionaam);
}

std::vector<std::string> RecordSource::SharedRadionamen() const
{
    RequireOpen();
    BeginOperation();
    PreparedStatement shared;
    int rc = sqlite3_prepare_v2(m_db, sql::SharedRadionamen, -1, &shared.handle, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, "het zoeken van dubbele radionamen");
    }
    std::vector<std::string> names;
    while ((rc = sqlite3_step(shared.handle)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(shared.handle, 0));
        names.emplace_back(text ? text : "");
    }
    if (rc != SQLITE_DONE) {
        Fail(rc, "het zoeken van dubbele radionamen");
    }
    return names;
}

void RecordSource::RequireOpen() const
{
    if (!m_db) {
        throw DatabaseError(DatabaseError::Kind::Other, "De database \"" + m_path + "\" is niet geopend.");
    }
}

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

void RecordSource::MoveLast()
{
    DropPending();
    m_current = m_ids.empty() ? 0 : m_ids.size() - 1;
}

void RecordSource::AbsolutePosition(std::size_t row)
{
    DropPending();
    m_current = std::min(row, m_ids.size());
}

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

void RecordSource::RequireCurrentRow() const
{
    if (Eof()) {
        throw DatabaseError(DatabaseError::Kind::NoCurrentRow, "Er is geen huidige gebruiker.");
    }
}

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

void RecordSource::FindFirst(const std::string& criterion)
{
    const auto id = ParseIdCriterion(criterion);
    if (!id) {
        throw DatabaseError(DatabaseError::Kind::Other, "Ongeldig zoekcriterium \"" + criterion + "\".");
    }
    DropPending();
    const auto found = std::ranges::find(m_ids, *id);
    m_noMatch = found == m_ids.end() || !StillStored(*id);
    if (!m_noMatch) {
        m_current = static_cast<std::size_t>(found - m_ids.begin());
    }
}

bool RecordSource::StillStored(std::int64_t id) const
{
    BeginOperation();
    PreparedStatement exists;
    int rc = sqlite3_prepare_v2(m_db, "SELECT 1 FROM \"Users\" WHERE \"id\" = ?", -1, &exists.handle, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_bind_int64(exists.handle, 1, id);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(exists.handle);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        Fail(rc, "het zoeken van de gebruiker");
    }
    return rc == SQLITE_ROW;
}

FieldValue RecordSource::Fields(std::string_view name) const
{
    const std::size_t column = RequireColumn(name);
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
    for (auto& [pendingColumn, pendingValue] : m_pendingValues) {
        if (pendingColumn == column) {
            pendingValue = std::move(value);
            return;
        }
    }
    m_pendingValues.emplace_back(column, std::move(value));
}

void RecordSource::AddNew()
{
    RequireColumn("id");
    m_pending = Pending::Adding;
    m_pendingValues.clear();
}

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
    std::string text;
    if (adding) {
        std::string names;
        std::string marks;
        for (const auto& pending : m_pendingValues) {
            names += (names.empty() ? "" : ", ") + Quoted(m_columnNames[pending.first]);
            marks += marks.empty() ? "?" : ", ?";
        }
        text = names.empty() ? "INSERT INTO \"Users\" DEFAULT VALUES"
                             : "INSERT INTO \"Users\" (" + names + ") VALUES (" + marks + ")";
    } else {
        std::string sets;
        for (const auto& pending : m_pendingValues) {
            sets += (sets.empty() ? "" : ", ") + Quoted(m_columnNames[pending.first]) + " = ?";
        }
        text = "UPDATE \"Users\" SET " + (sets.empty() ? std::string("\"id\" = \"id\"") : sets) + " WHERE \"id\" = ?";
    }
    const auto pendingValues = std::move(m_pendingValues);
    DropPending();
    ReadRow ours;
    for (const auto& [column, value] : pendingValues) {
        ours.emplace_back(m_columnKeys[column], value);
    }

    BeginOperation();
    int rc = sqlite3_exec(m_db, BeginWriteSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_expected.reset();
        Fail(rc, "het bewaren van de gebruiker");
    }
    std::int64_t id = m_editId;
    try {
        std::optional<ReadRow> before;
        if (!adding && (m_author || m_expected)) {
            before = StoredRow(m_editId);
            if (!before) {
                throw DatabaseError(DatabaseError::Kind::NoCurrentRow,
                                    "Deze gebruiker bestaat niet meer in \"" + m_path
                                        + "\": hij is intussen verwijderd.");
            }
            CheckExpected(m_editId, *before, ours);
        }
        bool gone = false;
        {
            PreparedStatement write;
            rc = sqlite3_prepare_v2(m_db, text.c_str(), -1, &write.handle, nullptr);
            int index = 1;
            for (const auto& [column, value] : pendingValues) {
                if (rc != SQLITE_OK) {
                    break;
                }
                rc = value ? sqlite3_bind_text(write.handle, index, value->data(), static_cast<int>(value->size()),
                                               SQLITE_TRANSIENT)
                           : sqlite3_bind_null(write.handle, index);
                ++index;
            }
            if (rc == SQLITE_OK && !adding) {
                rc = sqlite3_bind_int64(write.handle, index, m_editId);
            }
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(write.handle);
                rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            }
            if (rc == SQLITE_OK) {
                if (adding) {
                    id = sqlite3_last_insert_rowid(m_db);
                } else {
                    gone = sqlite3_changes(m_db) == 0;
                }
            }
        }
        if (gone) {
            throw DatabaseError(DatabaseError::Kind::NoCurrentRow,
                                "Deze gebruiker bestaat niet meer in \"" + m_path + "\": hij is intussen verwijderd.");
        }
        if (rc != SQLITE_OK) {
            if (adding) {
                FailAdding(rc);
            }
            Fail(rc, "het bewaren van de gebruiker");
        }
        if (m_author) {
            ChangeEntry entry;
            entry.action = adding ? ChangeAction::Added : ChangeAction::Changed;
            entry.userId = id;
            const auto name = std::ranges::find(ours, "radionaam", &ReadRow::value_type::first);
            if (name != ours.end()) {
                entry.radionaam = name->second.value_or("");
            }
            if (!adding) {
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
                entry.columns = ChangedColumns(columns, old, now, m_scrambler);
            }
            // A save that changes nothing is no change.
            if (adding || !entry.columns.empty()) {
                Log(entry);
            }
        }
        rc = sqlite3_exec(m_db, CommitSql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Fail(rc, "het bewaren van de gebruiker");
        }
    } catch (...) {
        sqlite3_exec(m_db, RollbackSql, nullptr, nullptr, nullptr);
        m_expected.reset();
        throw;
    }
    m_expected.reset();
    if (adding) {
        m_ids.push_back(id);
        m_current = m_ids.size() - 1;
    }
    ForgetPagesFrom(m_current);
}

std::optional<ReadRow> RecordSource::StoredRow(std::int64_t id)
{
    static const std::string sql = [] {
        std::string columns;
        for (std::size_t column = 0; column < WrittenColumns; ++column) {
            columns += (column ? ", " : "") + Quoted(UserColumns[column]);
        }
        return "SELECT " + columns + " FROM \"Users\" WHERE \"id\" = ?";
    }();
    PreparedStatement read;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &read.handle, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_bind_int64(read.handle, 1, id);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(read.handle);
    }
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        Fail(rc, "het lezen van de gebruiker");
    }
    ReadRow row;
    for (std::size_t column = 0; column < WrittenColumns; ++column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(read.handle, static_cast<int>(column)));
        row.emplace_back(
            std::string(UserColumns[column]),
            value ? FieldValue(std::string(
                value, static_cast<std::size_t>(sqlite3_column_bytes(read.handle, static_cast<int>(column)))))
                  : std::nullopt);
    }
    return row;
}

void RecordSource::CheckExpected(std::int64_t id, const ReadRow& stored, const ReadRow& ours)
{
    if (!m_expected) {
        return;
    }
    // An update is checked on the columns it writes; a delete on every column read.
    ReadRow asRead;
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
    RecordChange(m_db, m_path, *m_author, entry);
}

void RecordSource::LogChanges(ChangeAuthor author, const Encryptie* scrambler)
{
    m_author = std::move(author);
    m_scrambler = scrambler;
}

void RecordSource::Expect(ReadRow asRead)
{
    m_expected = std::move(asRead);
}

ReadRow RecordSource::CurrentRow() const
{
    ReadRow row;
    for (std::size_t column = 0; column < WrittenColumns; ++column) {
        row.emplace_back(std::string(UserColumns[column]), Fields(UserColumns[column]));
    }
    return row;
}

void RecordSource::RecordAlongside(const std::vector<ChangeEntry>& entries, const std::function<void()>& alongside)
{
    if (!m_author) {
        throw DatabaseError(DatabaseError::Kind::Other, "Er is geen auteur voor het wijzigingslogboek.");
    }
    BeginOperation();
    Open();
    int rc = sqlite3_exec(m_db, BeginWriteSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, "het bijhouden van de wijziging");
    }
    try {
        for (const ChangeEntry& entry : entries) {
            Log(entry);
        }
        alongside();
        rc = sqlite3_exec(m_db, CommitSql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Fail(rc, "het bijhouden van de wijziging");
        }
    } catch (...) {
        sqlite3_exec(m_db, RollbackSql, nullptr, nullptr, nullptr);
        throw;
    }
}

// A table that has handed out its highest id refuses a new row as "full"; say that, not that the disk is full.
[[noreturn]] void RecordSource::FailAdding(int code)
{
    if ((code & 0xFF) == SQLITE_FULL) {
        PreparedStatement highest;
        const char* sql = "SELECT max(\"id\") FROM \"Users\" UNION ALL "
                          "SELECT \"seq\" FROM sqlite_sequence WHERE \"name\" = 'Users'";
        // Without AUTOINCREMENT there is no sqlite_sequence: then the ids of the table itself tell.
        if (sqlite3_prepare_v2(m_db, sql, -1, &highest.handle, nullptr) != SQLITE_OK) {
            sqlite3_prepare_v2(m_db, "SELECT max(\"id\") FROM \"Users\"", -1, &highest.handle, nullptr);
        }
        while (highest.handle && sqlite3_step(highest.handle) == SQLITE_ROW) {
            if (sqlite3_column_int64(highest.handle, 0) == std::numeric_limits<std::int64_t>::max()) {
                throw DatabaseError(DatabaseError::Kind::Other,
                                    "Er kan geen nieuwe gebruiker meer bij in \"" + m_path + "\": het hoogste id ("
                                        + std::to_string(std::numeric_limits<std::int64_t>::max())
                                        + ") is al gebruikt, en een id wordt nooit opnieuw gegeven.");
            }
        }
    }
    Fail(code, "het bewaren van de gebruiker");
}

void RecordSource::Delete()
{
    RequireCurrentRow();
    BeginOperation();
    const std::int64_t id = m_ids[m_current];
    const bool guarded = m_author || m_expected;
    int rc = guarded ? sqlite3_exec(m_db, BeginWriteSql, nullptr, nullptr, nullptr) : SQLITE_OK;
    if (rc != SQLITE_OK) {
        m_expected.reset();
        Fail(rc, "het verwijderen van de gebruiker");
    }
    try {
        const std::optional<ReadRow> before = guarded ? StoredRow(id) : std::nullopt;
        if (before) {
            CheckExpected(id, *before, {});
        }
        PreparedStatement remove;
        rc = sqlite3_prepare_v2(m_db, "DELETE FROM \"Users\" WHERE \"id\" = ?", -1, &remove.handle, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_bind_int64(remove.handle, 1, id);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(remove.handle);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        if (rc != SQLITE_OK) {
            Fail(rc, "het verwijderen van de gebruiker");
        }
        if (m_author && before) {
            ChangeEntry entry;
            entry.action = ChangeAction::Deleted;
            entry.userId = id;
            entry.radionaam = std::ranges::find(*before, "radionaam", &ReadRow::value_type::first)->second.value_or("");
            Log(entry);
        }
        if (guarded) {
            rc = sqlite3_exec(m_db, CommitSql, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                Fail(rc, "het verwijderen van de gebruiker");
            }
        }
    } catch (...) {
        if (guarded) {
            sqlite3_exec(m_db, RollbackSql, nullptr, nullptr, nullptr);
        }
        m_expected.reset();
        throw;
    }
    m_expected.reset();
    m_ids.erase(m_ids.begin() + static_cast<std::ptrdiff_t>(m_current));
    ForgetPagesFrom(m_current);
}

} // namespace gb
