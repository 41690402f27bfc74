#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace gb {
class RecordSource;
}

namespace gb::cli {

// Checks every user of `users` (opened, in the order it is to report them) against the rules of the warnings,
// with the rights of the levels in `databaseFolder`, and writes one line per warning to `out`: the user's id,
// radio name and what to do. Ends with a line that counts them. Returns the number of warnings.
std::size_t CheckUsers(RecordSource& users, const std::string& databaseFolder, std::ostream& out);

} // namespace gb::cli
