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

// The digest of the users database of `usersFile` (the path of users.mdb in its folder). Throws DatabaseError.
UsersDigest DigestUsers(const std::string& usersFile);

// Copies every user of the database of `fromFile` into that of `toFile` (each users.mdb or a server, as the
// folder says), keeping the ids, in one transaction, and sets the ids to be given past the highest either has
// given. Refuses (DatabaseError) a target that holds users unless `replace`, which removes them first. Checks
// afterwards that both hold the same rows and returns their digest; throws when they do not.
UsersDigest MigrateUsers(const std::string& fromFile, const std::string& toFile, bool replace);

} // namespace gb
