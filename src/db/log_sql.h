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

// For copying a whole log: every change in the order of its nummer (nummer, then the columns InsertChange binds),
// every column of every change in the order they were written (wijziging, kolom, oud, nieuw), the number of
// changes, and removing them all.
const char* AllChanges(Engine engine);
const char* AllChangeColumns(Engine engine);
const char* CountChanges(Engine engine);
// The highest nummer stored (0 for none).
const char* HighestChange(Engine engine);
const char* DeleteLog(Engine engine);
// A change with its own nummer ?1, then the columns of InsertChange as ?2 .. ?9.
const char* CopyChange(Engine engine);
// Sets the nummers to be given past ?1 (and past those given already): one step after a copy that kept its own.
const char* SetChangesGivenTo(Engine engine);

} // namespace gb::db::sql
