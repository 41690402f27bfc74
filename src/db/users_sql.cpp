/*
 * Builds the SQL text run on the Users table: the schema script, plus statements into which column
 * names are spliced while every value is left as a parameter for the caller to bind. Quoted wraps
 * spliced names in double quotes and doubles any quote inside them; some builders put names in
 * quotes as given.
 */
#include "users_sql.h"

namespace gb::db::sql {

// Runs as one script through Execute, inside its own transaction. user_version 1 marks the layout.
// The NOCASE indexes match the columns' collation, so case-blind lookups can use them.
const char* const CreateSchema = R"(
BEGIN;
CREATE TABLE "Users" (
    "id"            INTEGER PRIMARY KEY AUTOINCREMENT,
    "voornaam"      TEXT COLLATE NOCASE,
    "achternaam"    TEXT COLLATE NOCASE,
    "radionaam"     TEXT COLLATE NOCASE,
    "adres"         TEXT,
    "postcode"      TEXT,
    "gemeente"      TEXT,
    "tel"           TEXT,
    "gsm"           TEXT,
    "email"         TEXT,
    "funktie"       TEXT COLLATE NOCASE,
    "opmerking"     TEXT,
    "paswoord"      TEXT,
    "level"         TEXT COLLATE NOCASE,
    "ma"            TEXT,
    "di"            TEXT,
    "wo"            TEXT,
    "do"            TEXT,
    "vr"            TEXT,
    "za"            TEXT,
    "zo"            TEXT,
    "aantal_logins" INTEGER,
    "laatste_login" TEXT
);
CREATE INDEX "Users_radionaam" ON "Users" ("radionaam" COLLATE NOCASE);
CREATE INDEX "Users_voornaam" ON "Users" ("voornaam" COLLATE NOCASE);
CREATE INDEX "Users_achternaam" ON "Users" ("achternaam" COLLATE NOCASE);
CREATE INDEX "Users_funktie" ON "Users" ("funktie" COLLATE NOCASE);
CREATE INDEX "Users_level" ON "Users" ("level" COLLATE NOCASE);
PRAGMA user_version = 1;
COMMIT;
)";

std::string Quoted(std::string_view identifier)
{
    // A quote inside is doubled: ab"c becomes "ab""c", and an empty identifier becomes "".
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string IdsOf(std::string_view statement)
{
    return "SELECT \"id\" FROM (" + std::string(statement) + ")";
}

std::string UsersWithIds(std::size_t count)
{
    // A count of 0 still gives one placeholder; a count of 3 gives IN (?,?,?).
    std::string sql = "SELECT * FROM \"Users\" WHERE \"id\" IN (?";
    for (std::size_t i = 1; i < count; ++i) {
        sql += ",?";
    }
    return sql + ")";
}

std::string ComesBefore(std::string_view column)
{
    // The comparison uses the column's own collation. By placeholder order, ?1 is the value and ?2
    // the id.
    return "SELECT " + Quoted(column) + " < ? FROM \"Users\" WHERE \"id\" = ?";
}

std::string InsertUser(const std::vector<std::string>& columns)
{
    if (columns.empty()) {
        // An empty column list cannot be written as () VALUES (), so the row is made from the
        // defaults.
        return "INSERT INTO \"Users\" DEFAULT VALUES";
    }
    std::string names;
    std::string marks;
    for (const auto& column : columns) {
        names += (names.empty() ? "" : ", ") + Quoted(column);
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO \"Users\" (" + names + ") VALUES (" + marks + ")";
}

std::string UpdateUser(const std::vector<std::string>& columns)
{
    std::string sets;
    for (const auto& column : columns) {
        sets += (sets.empty() ? "" : ", ") + Quoted(column) + " = ?";
    }
    // With no columns, "id" = "id" keeps the UPDATE valid. The id is always the last placeholder,
    // number columns.size() + 1.
    return "UPDATE \"Users\" SET " + (sets.empty() ? std::string("\"id\" = \"id\"") : sets) + " WHERE \"id\" = ?";
}

std::string ChangeUnlessNull(const std::vector<std::string>& columns)
{
    std::string sql = "UPDATE \"Users\" SET ";
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const std::string& name = columns[column];
        // Names go between quotes as they are, not through Quoted. For tel and gsm the result is
        // "tel" = coalesce(?1, "tel"), "gsm" = coalesce(?2, "gsm") WHERE "id" = ?3 AND "radionaam"
        // = ?4.
        sql += (column > 0 ? ", \"" : "\"") + name + "\" = coalesce(?" + std::to_string(column + 1) + ", \"" + name
            + "\")";
    }
    sql += " WHERE \"id\" = ?" + std::to_string(columns.size() + 1) + " AND \"radionaam\" = ?"
        + std::to_string(columns.size() + 2) + " COLLATE NOCASE";
    return sql;
}

std::string MayLogIn(std::string_view dayColumn, const std::vector<std::string>& levels)
{
    const std::string column = "u." + std::string(dayColumn);
    std::string list;
    for (const auto& level : levels) {
        list += (list.empty() ? "'" : ", '") + level + "'";
    }
    // ?1 is a 1-based position in the day string, so hour h is checked with ?1 = h + 1. Levels are
    // compared after upper(), so only upper-case entries can match. The subquery counts rows equal
    // both by NOCASE and byte for byte; a count of 1 means only this user.
    return "SELECT u.id, u.radionaam, u.level FROM Users AS u WHERE length(" + column + ") = 24 AND substr(" + column
        + ", ?1, 1) = '1' AND upper(trim(u.level, ' ')) IN (" + list
        + ") AND u.radionaam <> '' AND u.radionaam = trim(u.radionaam, ' ') COLLATE BINARY"
          " AND (SELECT count(*) FROM Users AS o WHERE o.radionaam = u.radionaam"
          " AND o.radionaam = u.radionaam COLLATE BINARY) = 1"
          " ORDER BY u.radionaam";
}

} // namespace gb::db::sql
