#pragma once

#include "users/database_error.h"
#include "users/record_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gb {

class Encryptie;

// A column that another writer changed since the row was read: its value then (old), now (theirs), and what this
// save would write (ours).
struct ColumnDifference
{
    std::string column;
    FieldValue old;
    FieldValue theirs;
    FieldValue ours;
};

// The one rule of every save of an existing user: it writes only while the stored row is still as it was read, in
// every column that it writes. The columns of `asRead` whose stored value (`stored`, looked up by column) differs;
// the login counters never count. A password counts as changed only when its plain text differs. `ours` gives
// the values this save writes, by column.
std::vector<ColumnDifference> ChangedSinceRead(const ReadRow& asRead, const ReadRow& stored, const ReadRow& ours,
                                               const Encryptie* scrambler);

// A save refused because another writer changed the user since it was read: nothing was written.
class WriteConflict : public DatabaseError
{
public:
    WriteConflict(std::int64_t id, std::string radionaam, std::vector<ColumnDifference> differences, ReadRow stored);

    std::int64_t id() const { return m_id; }
    const std::string& radionaam() const { return m_radionaam; }
    const std::vector<ColumnDifference>& differences() const { return m_differences; }
    // The row as it is stored now, in the columns of the check: what a save over it expects.
    const ReadRow& stored() const { return m_stored; }

private:
    std::int64_t m_id;
    std::string m_radionaam;
    std::vector<ColumnDifference> m_differences;
    ReadRow m_stored;
};

// The facts in Dutch: which user, and per column its value when read, the other writer's, and ours. A password is
// named, never shown.
std::string ConflictText(std::int64_t id, const std::string& radionaam,
                         const std::vector<ColumnDifference>& differences);

// A save refused because another user (`id`) has the radio name that it would write, without regard to case:
// nothing was written.
class NameTaken : public DatabaseError
{
public:
    NameTaken(std::int64_t id, std::string radionaam);

    std::int64_t id() const { return m_id; }
    const std::string& radionaam() const { return m_radionaam; }

private:
    std::int64_t m_id;
    std::string m_radionaam;
};

} // namespace gb
