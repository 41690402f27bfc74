#pragma once

#include "db/database.h"

#include <stdexcept>
#include <string>

namespace gb {

// A failure of the users database, with a complete Dutch sentence that names the file.
class DatabaseError : public std::runtime_error
{
public:
    enum class Kind
    {
        NoFolder, // no database folder has been set
        FolderMissing, // the database folder does not exist
        FileMissing, // the folder exists but holds no users.mdb
        NoAccess, // the file or its folder may not be read
        NotADatabase, // the file is not a database
        WrongLayout, // a database without the table Users or one of its columns
        Busy, // another program holds the database locked
        ReadOnly, // the file or its folder cannot be written
        NoCurrentRow, // a row operation without a current row
        Conflict, // another writer changed the row since it was read
        Other
    };

    DatabaseError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Throws the DatabaseError for a failed call of the database door (`error`, with the engine's own words) while
// `doing` (a Dutch phrase such as "het bewaren van de gebruiker") on the database `path`.
[[noreturn]] void ThrowDatabaseError(const db::Error& error, const std::string& path, const std::string& doing);

} // namespace gb
