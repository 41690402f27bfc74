/*
 * Copies the users and their change log from one users database to another, on either engine, and
 * proves the copy with digests. Both sides are reduced to the same list of columns with id first,
 * so the digest and the copy read them in one order. A Checksum hashes every value with its
 * length, or a Null marker, so the two digests compare the stored rows and not how they were sent.
 * MigrateUsers reads the source and writes the target each in one transaction, and keeps in `at`
 * the file to blame for any database error. Only after both commit does it digest the target again
 * and compare.
 */
#include "migrate.h"

#include "components/encryptie.h"
#include "database_error.h"
#include "db/database.h"
#include "db/log_sql.h"
#include "schema.h"

#include <sodium.h>
#include <vector>

namespace gb {
namespace {

// Names the task in every database error of this file, so the operator reads what was going on
// when it failed.
constexpr const char* Moving = "het overzetten van de gebruikers";

// The columns in the order both the digest and the copy read them: id first, then every other
// column of UserColumns in its own order, each once.
std::vector<std::string> Columns()
{
    std::vector<std::string> columns = {"id"};
    for (const auto column : UserColumns) {
        if (column != "id") {
            columns.emplace_back(column);
        }
    }
    return columns;
}

// Refuses a SQLite target whose file does not exist before opening it, so a wrong path reads as a
// missing database. Any db::Error while opening is turned into a DatabaseError naming the file.
std::unique_ptr<db::Connection> Connect(const std::string& usersFile)
{
    try {
        const db::Target target = db::Locate(usersFile);
        if (target.engine == db::Engine::SQLite && !BestandBestaat(usersFile)) {
            throw DatabaseError(DatabaseError::Kind::FileMissing, "De database \"" + usersFile + "\" bestaat niet.");
        }
        auto connection = db::Open(target, db::OpenOptions {});
        connection->BusyTimeout(8000);
        return connection;
    } catch (const db::Error& error) {
        ThrowDatabaseError(error, usersFile, Moving);
    }
}

// A BLAKE2b checksum of 16 bytes over fields, each told apart from the next: Null and the empty text differ, and so
// do the ends of the values.
class Checksum
{
public:
    // Unkeyed BLAKE2b with a 16-byte output; the libsodium state lives in the object, so a
    // Checksum is used for one digest only.
    Checksum() { crypto_generichash_init(&m_state, nullptr, 0, 16); }

    void Add(std::string_view field)
    {
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(field.data()), field.size());
    }

    // Every column of the current row of `rows`.
    void AddRow(const db::Statement& rows)
    {
        for (int c = 0; c < rows.ColumnCount(); ++c) {
            const auto value = rows.Text(c);
            // Each value becomes "v<length>:<text>" and Null becomes "n". For example, the pairs
            // "a","bc" and "ab","c" hash as "v1:av2:bc" and "v2:abv1:c", which differ, and a Null
            // differs from "" because "" is hashed as "v0:".
            Add(value ? "v" + std::to_string(value->size()) + ":" + std::string(*value) : "n");
        }
    }

    // Finishes the hash state, so this is the last call on a Checksum. The 16 bytes give 32 hex
    // digits, and the buffer holds one more byte for the terminating zero that sodium_bin2hex
    // writes.
    std::string Hex()
    {
        unsigned char hash[16];
        crypto_generichash_final(&m_state, hash, sizeof hash);
        char hex[sizeof hash * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
        return hex;
    }

private:
    crypto_generichash_state m_state;
};

// Counts the users and hashes them row by row in id order, so two databases holding the same rows
// under the same ids give the same digest whatever order they stored them in.
UsersDigest Digest(db::Connection& connection)
{
    Checksum checksum;
    const auto rows = connection.Prepare(db::sql::AllUsersById(connection.engine(), Columns()));
    UsersDigest digest;
    while (rows->Step()) {
        ++digest.count;
        checksum.AddRow(*rows);
    }
    digest.checksum = checksum.Hex();
    return digest;
}

// The log is taken to be present only when both of its tables report columns; a table that is not
// there reports none.
bool HasLog(db::Connection& connection)
{
    return !connection.Columns("Wijzigingen").empty() && !connection.Columns("WijzigingKolommen").empty();
}

// A database without the log's tables has the digest of an empty log.
LogDigest DigestLog(db::Connection& connection)
{
    Checksum checksum;
    LogDigest digest;
    const bool logged = HasLog(connection);
    if (logged) {
        const auto changes = connection.Prepare(db::sql::AllChanges(connection.engine()));
        while (changes->Step()) {
            ++digest.changes;
            checksum.AddRow(*changes);
        }
    }
    // The counts end each part, so that no change can pass for a column.
    checksum.Add("c" + std::to_string(digest.changes));
    // The "c" and "k" markers can never be read as a row value, because every field that AddRow
    // hashes starts with "v" or is "n".
    if (logged) {
        const auto columns = connection.Prepare(db::sql::AllChangeColumns(connection.engine()));
        while (columns->Step()) {
            ++digest.columns;
            checksum.AddRow(*columns);
        }
    }
    // With no log tables, or with empty ones, the hash covers only "c0" and "k0". A source without
    // a log therefore matches a target whose log was emptied.
    checksum.Add("k" + std::to_string(digest.columns));
    digest.checksum = checksum.Hex();
    return digest;
}

// Reads the first column of the first row, so `sql` must be a statement that always returns one
// row, such as a count or a maximum.
std::int64_t CountOf(db::Connection& connection, const std::string& sql)
{
    const auto count = connection.Prepare(sql);
    count->Step();
    return count->Int64(0);
}

// Copies every row of `select` on `from` through `insert` on `to`, column by column, in the order read.
void CopyRows(db::Connection& from, const std::string& select, db::Connection& to, const std::string& insert,
              const std::string& fromFile, const std::string& toFile, std::string& at)
{
    const auto write = to.Prepare(insert);
    // `at` names the source while it reads and the target while it writes, so the caller's error
    // names the file that failed.
    at = fromFile;
    const auto rows = from.Prepare(select);
    while (rows->Step()) {
        for (int c = 0; c < rows->ColumnCount(); ++c) {
            if (const auto value = rows->Text(c)) {
                // Parameters are numbered from 1 and columns from 0. Every non-Null value is bound
                // as text, and Null stays Null.
                write->Bind(c + 1, *value);
            } else {
                write->BindNull(c + 1);
            }
        }
        at = toFile;
        write->Step();
        // Reset lets the one prepared insert take the next row.
        write->Reset();
        at = fromFile;
    }
}

// Describes what the target holds for the refusal message. For example, 3 users and 5 changes give
// "3 gebruikers en 5 wijzigingen in het logboek", and 0 users with 5 changes gives only the part
// about the log.
std::string Holding(std::int64_t users, std::int64_t changes)
{
    std::string text;
    if (users > 0) {
        text = std::to_string(users) + " gebruikers";
    }
    if (changes > 0) {
        text += (text.empty() ? "" : " en ") + std::to_string(changes) + " wijzigingen in het logboek";
    }
    return text;
}

// The highest id the database has given, also of users deleted since.
std::int64_t HighestGiven(db::Connection& connection)
{
    // 0 when the statement returns no rows. With several rows, the largest one wins.
    std::int64_t highest = 0;
    const auto ids = connection.Prepare(db::sql::HighestIds(connection.engine()));
    while (ids->Step()) {
        highest = std::max(highest, ids->Int64(0));
    }
    return highest;
}

} // namespace

UsersDigest DigestUsers(const std::string& usersFile)
{
    const auto connection = Connect(usersFile);
    try {
        return Digest(*connection);
    } catch (const db::Error& error) {
        ThrowDatabaseError(error, usersFile, Moving);
    }
}

LogDigest DigestChangeLog(const std::string& usersFile)
{
    const auto connection = Connect(usersFile);
    try {
        return DigestLog(*connection);
    } catch (const db::Error& error) {
        ThrowDatabaseError(error, usersFile, Moving);
    }
}

// Both connections are open before any transaction starts, so a missing file fails before anything
// is read or written.
MigrationDigest MigrateUsers(const std::string& fromFile, const std::string& toFile, bool replace)
{
    const auto from = Connect(fromFile);
    const auto to = Connect(toFile);
    const std::vector<std::string> columns = Columns();
    MigrationDigest source;
    std::string at = fromFile;
    try {
        // The source is read in one transaction, so that the copy is of one moment.
        from->Begin();
        // The digests, the log check and the highest id given are all read inside the source's
        // transaction, so they describe the same rows that CopyRows copies next.
        source.users = Digest(*from);
        source.log = DigestLog(*from);
        const bool sourceLog = HasLog(*from);
        const std::int64_t given = HighestGiven(*from);
        at = toFile;
        to->Begin();
        const std::int64_t present = CountOf(*to, db::sql::CountUsers);
        const bool targetLog = HasLog(*to);
        const std::int64_t logged = targetLog ? CountOf(*to, db::sql::CountChanges(to->engine())) : 0;
        // Refuses a target that already holds users or logged changes. Both transactions are
        // rolled back first, because the DatabaseError thrown here is not a db::Error and so does
        // not reach the catch below.
        if ((present > 0 || logged > 0) && !replace) {
            to->Rollback();
            from->Rollback();
            throw DatabaseError(DatabaseError::Kind::Other,
                                "De doeldatabase \"" + toFile + "\" heeft al " + Holding(present, logged)
                                    + "; er is niets gewijzigd. Met --replace-all worden ze vervangen.");
        }
        // The target's users are always deleted first. When the target is empty this deletes
        // nothing, and when `replace` is set it removes what the target held.
        to->Execute(db::sql::DeleteAllUsers(to->engine()));
        if (targetLog) {
            to->Execute(db::sql::DeleteLog(to->engine()));
        }
        CopyRows(*from, db::sql::AllUsersById(from->engine(), columns), *to, db::sql::InsertUser(to->engine(), columns),
                 fromFile, toFile, at);
        // The log tables are created on the target before the changes and their columns are copied
        // into them, and only when the source has a log.
        if (sourceLog) {
            at = toFile;
            to->Execute(db::sql::CreateLog(to->engine()));
            CopyRows(*from, db::sql::AllChanges(from->engine()), *to, db::sql::CopyChange(to->engine()), fromFile,
                     toFile, at);
            CopyRows(*from, db::sql::AllChangeColumns(from->engine()), *to, db::sql::InsertChangeColumn(to->engine()),
                     fromFile, toFile, at);
            at = fromFile;
            // The next change number is set past the source's highest, so changes logged later in
            // the target do not take a number the copied log already uses.
            const std::int64_t highestChange = CountOf(*from, db::sql::HighestChange(from->engine()));
            at = toFile;
            const auto past = to->Prepare(db::sql::SetChangesGivenTo(to->engine()));
            past->Bind(1, highestChange);
            past->Step();
        }
        // The source is committed once everything has been read; its transaction only held the
        // reads together.
        from->Commit();
        at = toFile;
        // The target may have given higher ids before its users were deleted, so the larger of the
        // two is taken. For example, a source that has given 40 and a target that has given 55
        // leave the target giving ids after 55.
        const std::int64_t highest = std::max(given, HighestGiven(*to));
        const auto set = to->Prepare(db::sql::SetIdsGivenTo(to->engine()));
        set->Bind(1, highest);
        set->Step();
        // When no row recorded the ids given and this engine has a statement for recording them,
        // one is written now, so the setting takes effect.
        if (to->Changes() == 0 && !db::sql::RecordIdsGiven(to->engine()).empty()) {
            const auto record = to->Prepare(db::sql::RecordIdsGiven(to->engine()));
            record->Bind(1, highest);
            record->Step();
        }
        to->Commit();
    } catch (const db::Error& error) {
        to->Rollback();
        from->Rollback();
        ThrowDatabaseError(error, at, Moving);
    }
    // The target is digested after its commit, so these checks see what was stored. When they
    // throw, the copy has already been committed.
    MigrationDigest target;
    try {
        target.users = Digest(*to);
        target.log = DigestLog(*to);
    } catch (const db::Error& error) {
        ThrowDatabaseError(error, toFile, Moving);
    }
    if (target.users.count != source.users.count || target.users.checksum != source.users.checksum) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "Na het overzetten verschillen de databases: " + std::to_string(source.users.count)
                                + " gebruikers (" + source.users.checksum + ") in \"" + fromFile + "\", "
                                + std::to_string(target.users.count) + " (" + target.users.checksum + ") in \"" + toFile
                                + "\".");
    }
    // The counts of changes and of changed columns are compared with the checksum, so a mismatch
    // can be reported in the operator's terms.
    if (target.log.changes != source.log.changes || target.log.columns != source.log.columns
        || target.log.checksum != source.log.checksum) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "Na het overzetten verschillen de logboeken: " + std::to_string(source.log.changes)
                                + " wijzigingen (" + source.log.checksum + ") in \"" + fromFile + "\", "
                                + std::to_string(target.log.changes) + " (" + target.log.checksum + ") in \"" + toFile
                                + "\".");
    }
    return target;
}

} // namespace gb
