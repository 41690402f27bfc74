#pragma once

#include <cstdint>
#include <string>

namespace gb {

// What a database folder holds: its number of users and a checksum over every column of every user, in id order,
// the same for the same rows on either engine.
struct UsersDigest
{
    std::int64_t count = 0;
    std::string checksum; // 32 hexadecimal digits
};

// What the change log of a database folder holds: its number of changes, of their columns, and a checksum over
// every column of every change in the order of its nummer and every changed column in the order it was written.
struct LogDigest
{
    std::int64_t changes = 0;
    std::int64_t columns = 0;
    std::string checksum; // 32 hexadecimal digits
};

struct MigrationDigest
{
    UsersDigest users;
    LogDigest log;
};

// The digest of the users database of `usersFile` (the path of users.mdb in its folder). Throws DatabaseError.
UsersDigest DigestUsers(const std::string& usersFile);
// The digest of its change log; a database without a log has none (0 changes). Throws DatabaseError.
LogDigest DigestChangeLog(const std::string& usersFile);

// Copies every user and the change log of the database of `fromFile` into that of `toFile` (each users.mdb or a
// server, as the folder says), keeping the ids and the nummers and order of the changes, in one transaction, and
// sets the ids and nummers to be given past the highest either has given. Refuses (DatabaseError) a target that
// holds users or logged changes unless `replace`, which removes them first. Checks afterwards that both hold the
// same rows and the same log and returns their digests; throws when they do not.
MigrationDigest MigrateUsers(const std::string& fromFile, const std::string& toFile, bool replace);

} // namespace gb
