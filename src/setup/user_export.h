#pragma once

#include "components/path_rule.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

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
// CR LF, in Windows-1252. Each line break of the remark (CR LF, CR or LF) is written as LF alone, so that every
// CR LF of the file ends a user: a reader of CR LF lines reads a user per line, and the import joins the remark's
// lines again.
void SchrijfExport(const ExportFields& fields, std::string& file);

// A user whose values the export cannot write so that the import reads them back as they are: the columns (by name,
// joined by ", ") holding characters beyond Windows-1252 (written as "?"), and those other than the remark holding
// ";" or a line break (which the import would take for the end of a field or of a user). The password counts as
// any column; its value is never shown.
struct ExportWarning
{
    long long id;
    std::string radionaam;
    std::string beyondWindows1252;
    std::string withSeparator;
};

// The warnings in Dutch, a line per user, at most `listed` users and a count of the others.
std::string DescribeExportWarnings(const std::vector<ExportWarning>& warnings, std::size_t listed);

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
// earlier file is then left as it was. The users whose values the file cannot hold as they are go to `warnings`
// (when given); their lines are written all the same.
ExportResult ExportUsers(RecordSource& users, const Encryptie& scrambler, const std::string& dataFolder,
                         std::vector<ExportWarning>* warnings = nullptr);

// The same export to `file`, wherever it is (the folder must exist), under WriteTarget's rule with `scope`; "-"
// and "/dev/stdout" write the lines to standard output. The settings window and the command-line tool write the
// same bytes through it.
ExportResult ExportUsersTo(RecordSource& users, const Encryptie& scrambler, const std::string& file,
                           LinkScope scope = LinkScope::Anywhere, std::vector<ExportWarning>* warnings = nullptr);

} // namespace gb
