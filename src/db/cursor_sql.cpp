/*
 * Builds the SQL text for walking table Users one row at a time in radio-name order, with the
 * engine choosing table name, casts and key expression. All statements come from the helpers
 * below, so a change to one helper changes every statement. Next and previous steps try several
 * searches through FirstOf, which keeps the first search that finds a row.
 */
#include "cursor_sql.h"

namespace gb::db::sql {
namespace {

bool OnServer(Engine engine)
{
    return engine == Engine::PostgreSQL;
}

// The sort key of the radio name: the column itself on SQLite (its own NOCASE order), the folded text that the
// server's index holds on PostgreSQL.
std::string Key(Engine engine)
{
    return OnServer(engine) ? "(lower(radionaam COLLATE \"C\") COLLATE \"C\")" : "\"radionaam\"";
}

std::string Bound(Engine engine)
{
    // Folds ?1 the same way as the key, so on PostgreSQL both sides are compared in the C
    // collation's byte order.
    return OnServer(engine) ? "(lower(?1::text COLLATE \"C\") COLLATE \"C\")" : "?1";
}

std::string IdBound(Engine engine)
{
    return OnServer(engine) ? "?2::bigint" : "?2";
}

// Where the radio name is Null, ?1 is bound to nothing: the statement names it all the same, so that the server
// knows its type.
std::string NullBound(Engine engine)
{
    return OnServer(engine) ? "?1::text IS NULL AND " : "?1 IS NULL AND ";
}

std::string From(Engine engine)
{
    return OnServer(engine) ? " FROM users" : " FROM \"Users\"";
}

std::string Ascending(Engine engine)
{
    // PostgreSQL puts Nulls last in ascending order by default; NULLS FIRST matches SQLite, which
    // sorts them first. The id breaks ties between equal keys.
    return " ORDER BY " + Key(engine) + (OnServer(engine) ? " NULLS FIRST" : "") + ", \"id\"";
}

std::string Descending(Engine engine)
{
    return " ORDER BY " + Key(engine) + " DESC" + (OnServer(engine) ? " NULLS LAST" : "") + ", \"id\" DESC";
}

// One row from each of `parts` (each a WHERE and ORDER BY), the first part that has one.
std::string FirstOf(Engine engine, std::initializer_list<std::string> parts)
{
    std::string sql;
    // Each part sits in its own subquery, so its ORDER BY and LIMIT 1 apply to that part alone,
    // and its row is tagged with the part's position. With two parts the outer query sees at most
    // rows tagged 0 and 1 and keeps the lower tag.
    int number = 0;
    for (const auto& part : parts) {
        const std::string n = std::to_string(number++);
        sql += (sql.empty() ? "" : " UNION ALL ")
            + std::string("SELECT \"id\", \"radionaam\", part FROM (SELECT \"id\", \"radionaam\", ") + n + " AS part"
            + From(engine) + part + " LIMIT 1) AS p" + n;
    }
    return "SELECT \"id\", \"radionaam\" FROM (" + sql + ") AS steps ORDER BY part LIMIT 1";
}

} // namespace

std::string FirstInRadionaamOrder(Engine engine)
{
    return "SELECT \"id\", \"radionaam\"" + From(engine) + Ascending(engine) + " LIMIT 1";
}

std::string LastInRadionaamOrder(Engine engine)
{
    return "SELECT \"id\", \"radionaam\"" + From(engine) + Descending(engine) + " LIMIT 1";
}

std::string NextInRadionaamOrder(Engine engine, bool nullName)
{
    const std::string key = Key(engine);
    // Null names come first: the next row is a later Null by id, else the first row with a name.
    if (nullName) {
        return FirstOf(
            engine,
            {" WHERE " + NullBound(engine) + key + " IS NULL AND \"id\" > " + IdBound(engine) + " ORDER BY \"id\"",
             " WHERE " + key + " IS NOT NULL" + Ascending(engine)});
    }
    // The next row has the same key and a larger id, else the smallest greater key; Nulls never
    // follow a name.
    return FirstOf(engine,
                   {" WHERE " + key + " = " + Bound(engine) + " AND \"id\" > " + IdBound(engine) + " ORDER BY \"id\"",
                    " WHERE " + key + " > " + Bound(engine) + Ascending(engine)});
}

std::string PreviousInRadionaamOrder(Engine engine, bool nullName)
{
    const std::string key = Key(engine);
    if (nullName) {
        // Nothing comes before the Nulls, so only Nulls with a smaller id can precede a Null row.
        return FirstOf(engine,
                       {" WHERE " + NullBound(engine) + key + " IS NULL AND \"id\" < " + IdBound(engine)
                        + " ORDER BY \"id\" DESC"});
    }
    // The previous row has the same key and a smaller id, else the largest smaller key with its
    // highest id, else the last Null row.
    return FirstOf(
        engine,
        {" WHERE " + key + " = " + Bound(engine) + " AND \"id\" < " + IdBound(engine) + " ORDER BY \"id\" DESC",
         " WHERE " + key + " < " + Bound(engine) + Descending(engine),
         " WHERE " + key + " IS NULL ORDER BY \"id\" DESC"});
}

std::string RadionaamOfUser(Engine engine)
{
    return "SELECT \"id\", \"radionaam\"" + From(engine)
        + " WHERE \"id\" = " + (OnServer(engine) ? "?1::bigint" : "?1");
}

std::string CountBeforeInRadionaamOrder(Engine engine, bool nullName)
{
    const std::string key = Key(engine);
    if (nullName) {
        return "SELECT count(*)" + From(engine) + " WHERE " + NullBound(engine) + key + " IS NULL AND \"id\" < "
            + IdBound(engine);
    }
    // Sums Nulls, smaller keys, and equal keys with a smaller id. With Nulls at ids 3 and 9 and
    // keys a(1), b(2), b(5), the row (b, 5) gets 2+1+1 = 4.
    return "SELECT (SELECT count(*)" + From(engine) + " WHERE " + key + " IS NULL) + (SELECT count(*)" + From(engine)
        + " WHERE " + key + " < " + Bound(engine) + ") + (SELECT count(*)" + From(engine) + " WHERE " + key + " = "
        + Bound(engine) + " AND \"id\" < " + IdBound(engine) + ")";
}

std::string ComesBeforeInRadionaamOrder(Engine engine, bool nullName)
{
    const std::string key = Key(engine);
    // The row with id ?3 is tested with the same condition that CountBefore sums, so it yields a
    // row exactly when that row would be counted.
    const std::string row
        = "SELECT 1" + From(engine) + " WHERE \"id\" = " + (OnServer(engine) ? "?3::bigint" : "?3") + " AND ";
    if (nullName) {
        return row + NullBound(engine) + key + " IS NULL AND \"id\" < " + IdBound(engine);
    }
    return row + "(" + key + " IS NULL OR " + key + " < " + Bound(engine) + " OR (" + key + " = " + Bound(engine)
        + " AND \"id\" < " + IdBound(engine) + "))";
}

} // namespace gb::db::sql
