// Plain passwords must not stay behind in memory that the program gives back. This test program stands in
// for operator new and delete: every block that is freed is searched for the passwords of the test first.

#include "components/core_dumps.h"
#include "components/encryptie.h"
#include "editor/schedule.h"
#include "editor/user_form.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Longer than the 15 characters a string keeps without a heap block of its own.
constexpr char Marker[] = "Wachtwoord-Geheim-4711";
std::atomic<int> freedWithMarker {0};
constexpr std::size_t Header = 16;

void* Allocate(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + Header));
    if (!block) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &size, sizeof size);
    // A block starts clean: what an earlier owner left in this memory (freed through free() by a C library, out of
    // this test's sight) is not counted against the block's own owner.
    std::memset(block + Header, 0, size);
    return block + Header;
}

void Free(void* pointer)
{
    if (!pointer) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - Header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    if (::memmem(pointer, size, Marker, sizeof Marker - 1)) {
        ++freedWithMarker;
    }
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void operator delete(void* pointer) noexcept
{
    Free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    Free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    Free(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    Free(pointer);
}

namespace gb {
namespace {

class WipeTest : public testing::Test
{
protected:
    void SetUp() override { CreateUsersDatabase(database); }

    void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    test::TempFolder data;
    test::TempFolder program;
    std::string database = data.file("users.mdb");
};

TEST_F(WipeTest, TheExportLeavesNoPlainPasswordInFreedMemory)
{
    // Enough users for the file's buffer to grow several times, some with names outside ASCII.
    std::string insert = "INSERT INTO Users (voornaam, achternaam, radionaam, paswoord, level) VALUES ";
    for (int i = 0; i < 200; ++i) {
        insert += std::string(i ? ", " : "") + "('Zoë" + std::to_string(i) + "', 'Peeters', 'DJ', '"
            + SysteemEncryptie().Versleutel(Marker + std::to_string(i)) + "', 'DJ-1')";
    }
    Exec(insert);
    freedWithMarker = 0;
    {
        RecordSource users;
        users.DatabaseName(database);
        users.Statement(sql::ById);
        users.Refresh();
        ASSERT_EQ(ExportUsers(users, SysteemEncryptie(), program.path()), ExportResult::Written);
    }
    EXPECT_EQ(freedWithMarker, 0);
    EXPECT_NE(test::ReadFile(ExportFile(program.path())).find(Marker), std::string::npos) << "the export was written";
}

TEST_F(WipeTest, TheEditorsFormLeavesNoPlainPasswordInFreedMemory)
{
    freedWithMarker = 0;
    {
        RecordSource users;
        users.DatabaseName(database);
        users.Statement(sql::ById);
        users.Refresh();
        users.AddNew();
        UserForm form;
        form.voornaam = form.achternaam = form.radionaam = form.level = "x";
        form.paswoord.reserve(64); // no growth, which would free a copy made by the test itself
        form.paswoord.append("  ").append(Marker).append("  ");
        WriteUser(form, users, SysteemEncryptie());
        users.Update();
    }
    EXPECT_EQ(freedWithMarker, 0);
}

TEST_F(WipeTest, TheImportLeavesNoPlainPasswordInFreedMemory)
{
    // New users and a stored one whose password changes (unscrambled to compare), some names outside ASCII.
    Exec(
        "INSERT INTO Users (voornaam, achternaam, radionaam, paswoord, level) VALUES ('Zo\xC3\xAB', 'Peeters', 'DJ0', '"
        + SysteemEncryptie().Versleutel(std::string(Marker) + "oud") + "', 'DJ-1')");
    std::string file;
    file.reserve(200 * 512); // no growth, which would free copies made by the test itself
    for (int i = 0; i < 200; ++i) {
        file.append("Zo\xEB;Peeters;DJ").append(std::to_string(i)).append(";-;-;-;-;-;-;-;een;  ");
        file.append(Marker).append(std::to_string(i)).append("  ;DJ-1");
        for (int day = 0; day < Days; ++day) {
            file += ";" + std::string(ClosedDay);
        }
        file += "\r\n";
    }
    const std::string exported = data.file("users.exp");
    test::WriteFile(exported, file);
    sodium_memzero(file.data(), file.size());
    freedWithMarker = 0;
    {
        const ImportPlan plan = PlanImport(exported, database, SysteemEncryptie(), false);
        ASSERT_EQ(plan.items.size(), 200u);
        const ImportCounts counts = ApplyImport(plan, database, SysteemEncryptie(), CurrentAuthor("wipe_test"));
        EXPECT_EQ(counts.added, 199);
        EXPECT_EQ(counts.changed, 1);
    }
    EXPECT_EQ(freedWithMarker, 0);
}

TEST(CoreDumps, AreSwitchedOffForTheProcess)
{
    const pid_t child = ::fork();
    if (child == 0) {
        DisableCoreDumps();
        rlimit core {};
        const bool off = ::prctl(PR_GET_DUMPABLE) == 0 && ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0
            && core.rlim_max == 0;
        ::_exit(off ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace gb
