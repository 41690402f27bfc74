#pragma once

#include "components/path_rule.h"

#include <array>
#include <string>
#include <string_view>

namespace gb {

class Encryptie;
class RecordSource;

// The export of all users to a text file that newer versions of the program read in: one line per user of
// 20 fields joined by ";", in Windows-1252, each line ended by CR LF. It holds the passwords in plain text.
inline constexpr int ExportFieldCount = 20;
using ExportFields = std::array<std::string, ExportFieldCount>;

std::string ExportFolder(const std::string& dataFolder);
std::string ExportFile(const std::string& dataFolder);

// `utf8` in Windows-1252; a character that code page cannot hold (or a byte that is not UTF-8) becomes "?".
std::string ToWindows1252(std::string_view utf8);

// Appends the line of one user to `file`: the fields joined by ";" (unchanged: no quoting, no escaping) and
// CR LF, in Windows-1252.
void SchrijfExport(const ExportFields& fields, std::string& file);

enum class ExportResult
{
    Written,
    EmptyTable // no users: no file, and an earlier file is gone (a symbolic link of that name is removed itself,
               // never the file it points at)
};

// Exports every user of `users` (a record source on the table, ordered by id, which it runs again, so that the
// users are those that exist when it runs) to the export file below `dataFolder` (the program folder, or the
// per-user data folder of an installed program; see PlaceFiles), with the passwords
// unscrambled by `scrambler`. The file is written whole and renamed into place, readable by its owner only, and
// a link there must stay in the export folder (LinkScope::SameFolder). Throws FileError when a file or folder
// cannot be made or the path is refused, ScrambleError naming the user whose password cannot be unscrambled; an
// earlier file is then left as it was.
ExportResult ExportUsers(RecordSource& users, const Encryptie& scrambler, const std::string& dataFolder);

// The same export to `file`, wherever it is (the folder must exist), under WriteTarget's rule with `scope`; "-"
// and "/dev/stdout" write the lines to standard output. The settings window and the command-line tool write the
// same bytes through it.
ExportResult ExportUsersTo(RecordSource& users, const Encryptie& scrambler, const std::string& file,
                           LinkScope scope = LinkScope::Anywhere);

} // namespace gb
