#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gb::db {
class Connection;
class Statement;
} // namespace gb::db

namespace gb {

class Encryptie;

// A column's value in one row: no value for Null (as the record source has it).
using FieldValue = std::optional<std::string>;

// The programs that write users and rights, as the change log names them.
inline constexpr const char* WindowsProgramName = "gebruikersbeheer";
inline constexpr const char* ToolProgramName = "gebruikersbeheer-cli";
// What the log holds for a password that changed: never a value, plain or scrambled.
inline constexpr const char* PasswordChanged = "paswoord gewijzigd";

// Who makes a change: the program, the person's login name and the computer's host name.
struct ChangeAuthor
{
    std::string program;
    std::string login;
    std::string host;
};

// The author of changes made now by `program` on this computer, by the person running it.
ChangeAuthor CurrentAuthor(const std::string& program);

enum class ChangeAction
{
    Added,
    Changed,
    Deleted
};

// "toegevoegd", "gewijzigd", "verwijderd": the log's words for the actions.
const char* ActionWord(ChangeAction action);

struct ColumnChange
{
    std::string column;
    FieldValue old;
    FieldValue now;
};

// One change of one user (userId and radionaam) or of the rights of one level (level).
struct ChangeEntry
{
    ChangeAction action = ChangeAction::Changed;
    std::optional<std::int64_t> userId;
    std::string radionaam;
    std::string level;
    std::vector<ColumnChange> columns; // for a change: each column that changed, in column order
};

// The columns that differ between a stored row (`old`) and what a save writes (`now`), both column by column as
// `columns` names them. The password column (stored scrambled) counts as changed only when its plain text
// differs, and is logged as "paswoord gewijzigd" without a value.
std::vector<ColumnChange> ChangedColumns(const std::vector<std::string>& columns, const std::vector<FieldValue>& old,
                                         const std::vector<FieldValue>& now, const Encryptie* scrambler);

// Whether two stored passwords hold the same plain text (the same scrambled text, or both unscramble to it).
bool SameStoredPassword(const FieldValue& a, const FieldValue& b, const Encryptie* scrambler);

// Writes entries to the change log of the open database `db`, inside the caller's transaction, so that an entry
// is stored with its change or not at all. Makes the log's tables, at the first entry, when the database has none
// yet. Throws
// DatabaseError (naming `path`) when it cannot.
class ChangeLogWriter
{
public:
    ChangeLogWriter(db::Connection& db, std::string path, ChangeAuthor author);
    ~ChangeLogWriter();
    ChangeLogWriter(const ChangeLogWriter&) = delete;
    ChangeLogWriter& operator=(const ChangeLogWriter&) = delete;

    void Record(const ChangeEntry& entry);

private:
    void Prepare();

    db::Connection& m_db;
    std::string m_path;
    ChangeAuthor m_author;
    std::string m_when;
    std::unique_ptr<db::Statement> m_change;
    std::unique_ptr<db::Statement> m_column;
};

// Writes one entry as ChangeLogWriter does.
void RecordChange(db::Connection& db, const std::string& path, const ChangeAuthor& author, const ChangeEntry& entry);

// The current local time with its offset from UTC, as the log stores it: "2026-12-13T05:12:03+01:00".
std::string LocalTimestamp();

// A change as the log holds it.
struct LoggedChange
{
    std::int64_t number = 0;
    std::string when;
    std::string login;
    std::string host;
    std::string program;
    std::optional<std::int64_t> userId;
    std::string radionaam;
    std::string level;
    std::string action;
    std::vector<ColumnChange> columns;
};

struct ChangeFilter
{
    std::optional<std::int64_t> userId = std::nullopt;
    std::optional<std::string> radionaam = std::nullopt; // without regard to case
    std::optional<std::string> since = std::nullopt; // "JJJJ-MM-DD": changes on or after that local day
    std::optional<std::string> until = std::nullopt; // "JJJJ-MM-DD": changes on or before that local day
};

// The changes logged in the database `path` (or on the server its folder names), newest first, that pass `filter`. A
// database without a log has none; reading never makes the log. Throws DatabaseError when the file cannot be read.
std::vector<LoggedChange> ReadChangeLog(const std::string& path, const ChangeFilter& filter);

// The columns of a change in one line: "gsm: "0470" -> "0471"; paswoord gewijzigd".
std::string DescribeColumns(const std::vector<ColumnChange>& columns);

} // namespace gb
