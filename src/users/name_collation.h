#pragma once

#include <string_view>

struct sqlite3;

namespace gb {

// Compares names the way an operator expects a list to be sorted: without regard to case, and with accented
// Latin letters sorted beside their base letter ("Émile" beside "Emile", not after "Zeeman").
int CompareNames(std::string_view a, std::string_view b);

// Makes CompareNames the NOCASE collation of this connection, which the name columns of Users declare.
// The table has no index on those columns, so no stored order depends on it.
void RegisterNameCollation(sqlite3* db);

} // namespace gb
