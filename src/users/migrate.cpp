#include "migrate.h"

#include "components/encryptie.h"
#include "database_error.h"
#include "db/database.h"
#include "schema.h"

#include <sodium.h>
#include <vector>

namespace gb {
namespace {

constexpr const char* Moving = "het overzetten van de gebruikers";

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

UsersDigest Digest(db::Connection& connection)
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 16);
    const auto rows = connection.Prepare(db::sql::AllUsersById(connection.engine(), Columns()));
    UsersDigest digest;
    const int count = rows->ColumnCount();
    while (rows->Step()) {
        ++digest.count;
        for (int c = 0; c < count; ++c) {
            const auto value = rows->Text(c);
            // Null and the empty text differ; so do the ends of the values.
            const std::string field = value ? "v" + std::to_string(value->size()) + ":" + std::string(*value) : "n";
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(field.data()), field.size());
        }
    }
    unsigned char hash[16];
    crypto_generichash_final(&state, hash, sizeof hash);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    digest.checksum = hex;
    return digest;
}

// The highest id the database has given, also of users deleted since.
std::int64_t HighestGiven(db::Connection& connection)
{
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

UsersDigest MigrateUsers(const std::string& fromFile, const std::string& toFile, bool replace)
{
    const auto from = Connect(fromFile);
    const auto to = Connect(toFile);
    const std::vector<std::string> columns = Columns();
    UsersDigest source;
    std::string at = fromFile;
    try {
        // The source is read in one transaction, so that the copy is of one moment.
        from->Begin();
        source = Digest(*from);
        const std::int64_t given = HighestGiven(*from);
        at = toFile;
        to->Begin();
        const auto count = to->Prepare(db::sql::CountUsers);
        count->Step();
        const std::int64_t present = count->Int64(0);
        count->Reset();
        if (present > 0 && !replace) {
            to->Rollback();
            from->Rollback();
            throw DatabaseError(DatabaseError::Kind::Other,
                                "De doeldatabase \"" + toFile + "\" heeft al " + std::to_string(present)
                                    + " gebruikers; er is niets gewijzigd. Met --replace-all worden ze vervangen.");
        }
        to->Execute(db::sql::DeleteAllUsers(to->engine()));
        const auto insert = to->Prepare(db::sql::InsertUser(to->engine(), columns));
        at = fromFile;
        const auto rows = from->Prepare(db::sql::AllUsersById(from->engine(), columns));
        while (rows->Step()) {
            for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
                if (const auto value = rows->Text(c)) {
                    insert->Bind(c + 1, *value);
                } else {
                    insert->BindNull(c + 1);
                }
            }
            at = toFile;
            insert->Step();
            insert->Reset();
            at = fromFile;
        }
        from->Commit();
        at = toFile;
        const std::int64_t highest = std::max(given, HighestGiven(*to));
        const auto set = to->Prepare(db::sql::SetIdsGivenTo(to->engine()));
        set->Bind(1, highest);
        set->Step();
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
    UsersDigest target;
    try {
        target = Digest(*to);
    } catch (const db::Error& error) {
        ThrowDatabaseError(error, toFile, Moving);
    }
    if (target.count != source.count || target.checksum != source.checksum) {
        throw DatabaseError(DatabaseError::Kind::Other,
                            "Na het overzetten verschillen de databases: " + std::to_string(source.count)
                                + " gebruikers (" + source.checksum + ") in \"" + fromFile + "\", "
                                + std::to_string(target.count) + " (" + target.checksum + ") in \"" + toFile + "\".");
    }
    return target;
}

} // namespace gb
