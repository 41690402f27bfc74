#pragma once

#include "database.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The statements on table Users, for the engine behind the door (database.h). The layout is described in
// docs/database.md.

// The fixed statements the windows run.
namespace gb::sql {
inline constexpr const char* ByRadionaamOnOpen = "SELECT * FROM Users ORDER BY [Radionaam]";
inline constexpr const char* ByRadionaam = "SELECT * FROM Users ORDER BY [RadioNaam]";
inline constexpr const char* ByVoornaam = "SELECT * FROM Users ORDER BY [VoorNaam]";
inline constexpr const char* ByAchternaam = "SELECT * FROM Users ORDER BY [AchterNaam]";
inline constexpr const char* ByFunktie = "SELECT * FROM Users ORDER BY [Funktie]";
inline constexpr const char* ByLevel = "SELECT * FROM Users ORDER BY [Level]";
inline constexpr const char* ById = "SELECT * FROM Users ORDER BY [id]";
} // namespace gb::sql

namespace gb::db::sql {

// Makes version 1 of the layout in an empty database. On PostgreSQL the table is users (unquoted names fold to it);
// the case-blind columns sort and compare by lower(... COLLATE "C"), which folds the 26 ASCII letters only, as
// SQLite's NOCASE does. CreateSchema is a transaction of its own; CreatePostgresSchema runs in the caller's, so
// that the table is made only together with what points to it.
extern const char* const CreateSchema;
extern const char* const CreatePostgresSchema;

// The indexes that serve the order of the two reports (the telephone list by last and first name, the statistics by
// level and radio name), made where they are missing; and the number of them that a database holds (ReportIndexes
// when all are there).
std::string CreateReportIndexes(Engine engine);
std::string CountReportIndexes(Engine engine);
inline constexpr int ReportIndexes = 2;

// `statement` as it runs on `engine`: the fixed statements of the windows (gb::sql) get the engine's own form.
std::string ForEngine(Engine engine, std::string_view statement);

// An identifier in double quotes.
std::string Quoted(std::string_view identifier);

// The ids of the rows of `statement` (a SELECT on Users with a column id), in its order.
std::string IdsOf(Engine engine, std::string_view statement);
// The rows whose id is one of `count` bound ids.
std::string UsersWithIds(Engine engine, std::size_t count);
// Whether the row with id ?2 has a value of `column` that comes before ?1 in the column's own order (Null when the
// value is Null).
std::string ComesBefore(Engine engine, std::string_view column);
std::string UserExists(Engine engine);
// A new row with the bound values of `columns`, in that order.
std::string InsertUser(Engine engine, const std::vector<std::string>& columns);
// Sets the bound values of `columns`, in that order, in the row whose id is bound after them.
std::string UpdateUser(Engine engine, const std::vector<std::string>& columns);
std::string DeleteUser(Engine engine);
// The highest id stored and the highest ever given, in one column; the second alone when the table has no record
// of the ids it gave.
std::string HighestIds(Engine engine);
std::string HighestStoredId(Engine engine);

// The stored values of `columns` in the row with id ?1. On a server it locks the row until the transaction ends,
// as the write lock that a transaction on the file takes at its start keeps it.
std::string StoredUser(Engine engine, const std::vector<std::string>& columns);

// The list's search: the condition on the rows of a statement (its radio name, first and last name, function and
// level) that the needle ?1, folded by the program, occurs in one of the five columns folded alike. On SQLite the
// program's own function `function` (Connection::DefineContains) folds and compares; on PostgreSQL the text is
// folded by lower() for ASCII and translate() from each of `letters` to the same character of `folded` (UTF-8,
// one letter each), and found by strpos, so that no character of the needle has a meaning of its own.
std::string SearchCondition(Engine engine, std::string_view function, std::string_view letters,
                            std::string_view folded);
// How many users have the radio name ?1, without regard to case (the column's case-blind order, as the login
// check finds a user).
std::string CountSameRadionaam(Engine engine);
// One of each radio name that several users have, without regard to case.
std::string SharedRadionamen(Engine engine);
// A job on one user: the ids of the users whose radio name equals ?1 without regard to case, lowest first; and the
// lowest such id other than ?2. The index of the radio name (Users_radionaam) serves both, order included.
std::string IdsWithRadionaam(Engine engine);
std::string OtherIdWithRadionaam(Engine engine);

// The moving of a database: every row with the columns in the given order, by id.
std::string AllUsersById(Engine engine, const std::vector<std::string>& columns);
inline constexpr const char* CountUsers = "SELECT count(*) FROM Users";
std::string DeleteAllUsers(Engine engine);
// Makes the next id given at least ?1 + 1; where it changes no row, RecordIdsGiven (if not empty) does.
std::string SetIdsGivenTo(Engine engine);
std::string RecordIdsGiven(Engine engine);

// The import: the first `columns` columns, bound ?1 ... ?n, keep their value when bound to Null; the row is the one
// with id ?n+1 whose radio name is ?n+2 without regard to case.
std::string ChangeUnlessNull(Engine engine, const std::vector<std::string>& columns);
std::string AllRadionamen(Engine engine);

// The login check: the user or users whose radio name equals ?1 without regard to case (the column's own case-blind
// order, so the index Users_radionaam serves it), with the seven days from the fifth column on, Monday first.
inline constexpr const char* UserByRadionaam
    = "SELECT id, radionaam, paswoord, level, ma, di, wo, do, vr, za, zo FROM Users WHERE radionaam = ?1";
std::string UserByRadionaamOn(Engine engine);
// id, radionaam and level of the users who may log in in hour ?1 - 1 of the day stored in `dayColumn`, by radio
// name: the hour granted in a day of exactly 24 characters, a level of `levels` (trimmed, in any case), and a radio
// name that the check can find as the one user of that name (stored trimmed, not empty, and no other user with
// exactly the same name).
std::string MayLogIn(Engine engine, std::string_view dayColumn, const std::vector<std::string>& levels);

// The reports (docs/reports.md). A report definition's query is written once, in SQLite's SQL; on PostgreSQL the
// parts of it that the two engines say differently are said the server's way: each term of the outermost ORDER BY
// is sorted with SQLite's Nulls first (last for DESC), a term `expression COLLATE NOCASE` by the same case-blind
// key as the list's columns, and `strftime('%d-%m-%Y %H:%M', expression)` becomes the same text from a date stored
// as 'YYYY-MM-DD HH:MM:SS'. Everything else is passed on as it is.
std::string ReportQuery(Engine engine, std::string_view query);
// Where a report keeps the rows of `query` (a ReportQuery) under `name` for the rest of the connection, numbered
// from 1 in the query's order: an empty temporary table on SQLite, into which the report adds each row as it
// counts it (AddReportRow); on PostgreSQL a cursor in the report's transaction (ReportSnapshot), which the server
// reads as far as it is asked. Never a write to the users database.
std::string KeepReportRows(Engine engine, std::string_view name, std::string_view query);
// The report's one transaction on PostgreSQL, read-only, in which every query of it sees the same rows.
std::string ReportSnapshot();
// On PostgreSQL, a second cursor on `query` for counting its rows (CountReportRows).
std::string ReportCountCursor(std::string_view name, std::string_view query);
// The rows of `query` in order, for counting them: the query itself on SQLite; on PostgreSQL up to `pageRows` rows
// of the counting cursor each time the statement is run.
std::string CountReportRows(Engine engine, std::string_view name, std::string_view query, std::size_t pageRows);
// On SQLite, adds a row of `columns` values to the rows kept under `name`.
std::string AddReportRow(std::string_view name, std::size_t columns);
// Up to `pageRows` kept rows after the row numbered ?1 on SQLite; on PostgreSQL after the row that
// MoveToReportRow placed the cursor on (there the statement takes no value).
std::string ReportRowsAfter(Engine engine, std::string_view name, std::size_t pageRows);
std::string MoveToReportRow(std::string_view name, std::size_t row);

} // namespace gb::db::sql
