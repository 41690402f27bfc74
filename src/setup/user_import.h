#pragma once

#include "components/secret_string.h"
#include "editor/user_form.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gb {

class Encryptie;

// `bytes` (Windows-1252) in UTF-8. The five bytes that code page leaves undefined (0x81, 0x8D, 0x8F, 0x90 and
// 0x9D) become U+FFFD, the replacement character, so that the operator sees where the file was damaged.
std::string FromWindows1252(std::string_view bytes);

enum class ImportChange
{
    New,
    Changed,
    Unchanged
};

// A user of the import file: one that the import adds, updates or leaves as it is.
struct ImportItem
{
    ImportChange change;
    long long id; // the stored user it matches; 0 for New
    std::string radionaam; // as the user will be stored
    std::vector<std::string> changedFields; // columns whose stored value changes (Changed only), in column order
    int line; // the line the user starts on, counted from 1
    std::vector<std::string> oldValues; // the stored value of each of changedFields, beside it (no password)
};

// A record of the import file that is left out, with the Dutch reason.
struct RefusedLine
{
    int line;
    std::string reason;
};

// The values one user of the file gets, voornaam to zo, as the editor's save stores them (the password still
// plain), kept in one buffer that is wiped when it goes.
class ImportValues
{
public:
    ImportValues() = default;
    explicit ImportValues(const SavedValues& saved);

    std::string_view operator[](std::size_t column) const;

private:
    SecretString m_text;
    std::array<std::uint32_t, SavedColumnCount> m_ends {};
};

// What an import of a file would do to the database, for the operator to see before anything is written.
struct ImportPlan
{
    std::vector<ImportItem> items; // in the order of the file
    std::vector<RefusedLine> refused; // by line
    std::vector<std::pair<long long, std::string>> removed; // id and radio name, by id (replaceAll only)
    // What ApplyImport writes: beside each item, the values of the user (empty for Unchanged).
    std::vector<ImportValues> values;
};

// Reads `exportFile` (the export's format: 20 fields joined by ";" in Windows-1252, a line per user, a remark
// that may hold ";" and line breaks) and matches its users by radio name, without regard to case, with the
// users of `databaseFile`, whose passwords `scrambler` unscrambles to tell whether they change. Each user is
// checked with the editor's rules; a record that fails is refused with its reason. With `replaceAll` the stored
// users that the file does not name are to be removed. Writes nothing. Throws FileError when the file cannot be
// read, DatabaseError when the database cannot be read; both name the file.
ImportPlan PlanImport(const std::string& exportFile, const std::string& databaseFile, const Encryptie& scrambler,
                      bool replaceAll);

// True when applying `plan` would change the database: a new or changed user, or one to remove.
bool Writes(const ImportPlan& plan);

struct ImportCounts
{
    int added;
    int changed;
    int removed;
};

// Writes `plan` to `databaseFile` in one transaction, the passwords scrambled by `scrambler`: the removals, the
// changed columns of the changed users, and the new users. The logins of the stored users stay. Fails whole
// (DatabaseError, nothing written) when the database cannot be written or no longer fits the plan: a changed or
// removed user that has gone or changed its radio name, or a new user's name that has been taken meanwhile.
ImportCounts ApplyImport(const ImportPlan& plan, const std::string& databaseFile, const Encryptie& scrambler);

// The plan in Dutch: the counts, then the new and changed users (with the changed columns), with
// `listUnchanged` the unchanged ones, the users to remove, and the refused lines ("regel N: reason").
std::string DescribePlan(const ImportPlan& plan, bool listUnchanged = false);

} // namespace gb
