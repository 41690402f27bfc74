#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace gb::cli {

// What `log` is asked for: a user (id or radio name), a first day ("JJJJ-MM-DD"), and the format.
struct LogRequest
{
    std::optional<std::string> user;
    std::optional<std::string> since;
    std::string format = "table";
};

// Writes the change log of the users database `databaseFile` to `out`, newest first. Throws UsageError for a
// request it cannot read.
void WriteChangeLog(const std::string& databaseFile, const LogRequest& request, std::ostream& out);

} // namespace gb::cli
