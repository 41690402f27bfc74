#pragma once

#include "database.h"

// The statements of the change log: two tables beside Users (docs/database.md), made with the first change. On
// PostgreSQL the tables are wijzigingen and wijzigingkolommen (unquoted names fold to them), with identity columns
// for the order of the changes and of their columns.
namespace gb::db::sql {

// Makes the log's tables and index when they are not there yet.
const char* CreateLog(Engine engine);
// A change: tijdstip, wie, computer, programma, gebruiker_id, radionaam, niveau, actie, bound in that order.
const char* InsertChange(Engine engine);
// A column of change ?1: kolom, oud, nieuw bound as ?2 .. ?4.
const char* InsertChangeColumn(Engine engine);
// The changes, newest first, with an optional id ?1, radio name ?2 (without regard to case), first day ?3 and last
// day ?4 ("JJJJ-MM-DD", local time), each Null when not asked for.
const char* SelectChanges(Engine engine);
// kolom, oud and nieuw of change ?1, in the order they were written.
const char* SelectChangeColumns(Engine engine);

} // namespace gb::db::sql
