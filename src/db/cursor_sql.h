#pragma once

#include "database.h"

#include <cstdint>
#include <string>

// The statements of the editor's cursor on table Users: one row at a time in the order of the radio name, as the
// window's statement gb::sql::ByRadionaamOnOpen sorts the rows on each engine (the column's case-blind order,
// Nulls first, ties by id), each served by the radio-name index.
namespace gb::db::sql {

// Each of these gives id and radionaam of at most one row. Those that step from a row take its radio name as ?1
// and its id as ?2; `nullName` says that the radio name is Null (then ?1 is not used).
std::string FirstInRadionaamOrder(Engine engine);
std::string LastInRadionaamOrder(Engine engine);
std::string NextInRadionaamOrder(Engine engine, bool nullName);
std::string PreviousInRadionaamOrder(Engine engine, bool nullName);
// The key of the row with id ?1.
std::string RadionaamOfUser(Engine engine);
// How many rows come before the row (?1, ?2) in that order; the row itself need not be stored.
std::string CountBeforeInRadionaamOrder(Engine engine, bool nullName);
// One row when the stored row with id ?3 comes before the row (?1, ?2) in that order, else none.
std::string ComesBeforeInRadionaamOrder(Engine engine, bool nullName);

} // namespace gb::db::sql
