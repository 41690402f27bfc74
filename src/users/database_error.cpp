#include "database_error.h"

#include <cctype>
#include <sqlite3.h>

namespace gb {

void ThrowDatabaseError(int code, const std::string& detail, const std::string& path, const std::string& doing)
{
    const std::string where = " (database \"" + path + "\").";
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw DatabaseError(DatabaseError::Kind::Busy,
                                "De database is bezet door een ander programma: " + doing
                                    + " is niet gelukt. Probeer het later opnieuw" + where);
        case SQLITE_READONLY:
        case SQLITE_PERM:
            throw DatabaseError(DatabaseError::Kind::ReadOnly,
                                "De database kan niet gewijzigd worden (alleen-lezen): " + doing + " is niet gelukt"
                                    + where);
        case SQLITE_FULL:
            throw DatabaseError(DatabaseError::Kind::Other, "De schijf is vol: " + doing + " is niet gelukt" + where);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            throw DatabaseError(DatabaseError::Kind::NotADatabase,
                                "Het bestand \"" + path + "\" is geen bruikbare gebruikersdatabase.");
        default: {
            std::string sentence = doing;
            sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
            throw DatabaseError(DatabaseError::Kind::Other, sentence + " is niet gelukt: " + detail + where);
        }
    }
}

} // namespace gb
