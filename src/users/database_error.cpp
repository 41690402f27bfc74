/*
 * Turns a failed database call into a thrown DatabaseError, choosing its Kind and Dutch sentence
 * from the failure and from whether the engine gave a cause of its own. When the error carries a
 * location, that location ends the sentence instead of the database path.
 */
#include "database_error.h"

#include <cctype>

namespace gb {

void ThrowDatabaseError(const db::Error& error, const std::string& path, const std::string& doing)
{
    // Both forms end in the full stop, so each message below appends `where` last.
    const std::string where
        = error.location().empty() ? " (database \"" + path + "\")." : " (" + error.location() + ").";
    // A Busy failure always gets the fixed busy sentence below, even when the engine gave a cause.
    if (!error.cause().empty() && error.failure() != db::Failure::Busy) {
        // A server's fault says what is wrong in its own sentence; the engine's words follow only as a detail.
        std::string sentence = doing;
        // Capitalises the phrase to start the sentence, e.g. "het bewaren van de gebruiker"
        // becomes "Het bewaren van de gebruiker".
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        // Here only ReadOnly keeps its own kind; every other failure with a cause becomes Other.
        const auto kind
            = error.failure() == db::Failure::ReadOnly ? DatabaseError::Kind::ReadOnly : DatabaseError::Kind::Other;
        throw DatabaseError(
            kind, sentence + " is niet gelukt: " + error.cause() + where + " (libpq: " + error.detail() + ")");
    }
    switch (error.failure()) {
        case db::Failure::Busy:
            throw DatabaseError(DatabaseError::Kind::Busy,
                                "De database is bezet door een ander programma: " + doing
                                    + " is niet gelukt. Probeer het later opnieuw" + where);
        case db::Failure::ReadOnly:
            throw DatabaseError(DatabaseError::Kind::ReadOnly,
                                "De database kan niet gewijzigd worden (alleen-lezen): " + doing + " is niet gelukt"
                                    + where);
        case db::Failure::Full:
            throw DatabaseError(DatabaseError::Kind::Other, "De schijf is vol: " + doing + " is niet gelukt" + where);
        // Both failures give one sentence that names only the path, not `doing` or the location.
        case db::Failure::NotADatabase:
        case db::Failure::Corrupt:
            throw DatabaseError(DatabaseError::Kind::NotADatabase,
                                "Het bestand \"" + path + "\" is geen bruikbare gebruikersdatabase.");
        default: {
            std::string sentence = doing;
            sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
            // Any other failure falls back on the error's own text from what().
            throw DatabaseError(DatabaseError::Kind::Other, sentence + " is niet gelukt: " + error.what() + where);
        }
    }
}

} // namespace gb
