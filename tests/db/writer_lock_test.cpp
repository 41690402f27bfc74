#include "db/database.h"
#include "support/engines.h"
#include "support/temp_folder.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace gb {
namespace {

using test::EngineDatabase;
using test::TempFolder;

// Two writers of ours on one database take turns, on either engine: the second one's transaction begins only
// once the first has ended, so that what the first checked before it wrote (a radio name still free) holds.
// The studio software's own update of its login counters, outside such a transaction, is not held up.
class WriterLockTest : public testing::TestWithParam<db::Engine>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(GetParam());
        database = std::make_unique<EngineDatabase>(GetParam(), folder.path());
        database->Exec("INSERT INTO Users (id, radionaam, aantal_logins) VALUES (1, 'Aa', 0), (2, 'Bb', 0)");
    }

    std::unique_ptr<db::Connection> Connect() const
    {
        return db::Open(db::Locate(database->file()), db::OpenOptions {});
    }

    static int Count(db::Connection& connection, const std::string& radionaam)
    {
        const auto query = connection.Prepare("SELECT count(*) FROM Users WHERE radionaam = ?");
        query->Bind(1, std::string_view(radionaam));
        query->Step();
        return static_cast<int>(query->Int64(0));
    }

    TempFolder folder;
    std::unique_ptr<EngineDatabase> database;
};

TEST_P(WriterLockTest, ASecondWriterWaitsForTheFirstAndFailsAsBusyPastItsWait)
{
    const auto first = Connect();
    const auto second = Connect();
    first->Begin();
    second->BusyTimeout(300);
    try {
        second->Begin();
        second->Rollback();
        FAIL() << "a second writer began while the first was still writing";
    } catch (const db::Error& error) {
        EXPECT_EQ(error.failure(), db::Failure::Busy) << error.what();
    }
    first->Commit();
    // The refused writer is whole again: its next transaction begins and writes.
    second->Begin();
    second->Execute("UPDATE Users SET radionaam = 'Cc' WHERE id = 2");
    second->Commit();
    EXPECT_EQ(Count(*first, "Cc"), 1);
}

// The race of the name check: a writer checks that a name is free, another writer wants the same name. The
// second writer's check runs only after the first one's insert is committed, so it sees the name as taken.
TEST_P(WriterLockTest, ANameCheckedFreeStaysFreeUntilTheWriterCommits)
{
    const auto first = Connect();
    const auto second = Connect();
    second->BusyTimeout(10000);
    first->Begin();
    ASSERT_EQ(Count(*first, "Dd"), 0);
    auto secondCheck = std::async(std::launch::async, [&] {
        second->Begin();
        const int seen = Count(*second, "Dd");
        second->Rollback();
        return seen;
    });
    EXPECT_EQ(secondCheck.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the second writer checked the name while the first was still writing";
    first->Execute("INSERT INTO Users (radionaam) VALUES ('Dd')");
    first->Commit();
    EXPECT_EQ(secondCheck.get(), 1);
}

TEST_P(WriterLockTest, TheStudioSoftwaresCounterUpdateIsNotHeldUpByAWriter)
{
    if (GetParam() == db::Engine::SQLite) {
        GTEST_SKIP() << "SQLite has one write lock for the whole file: every writer waits for it";
    }
    const auto writer = Connect();
    const auto studio = Connect();
    writer->Begin();
    writer->Execute("UPDATE Users SET radionaam = 'Ee' WHERE id = 1");
    studio->BusyTimeout(300);
    studio->Execute("UPDATE Users SET aantal_logins = aantal_logins + 1, laatste_login = '2026-12-13 08:00:00' "
                    "WHERE id = 2");
    writer->Commit();
    const auto query = studio->Prepare("SELECT aantal_logins FROM Users WHERE id = 2");
    ASSERT_TRUE(query->Step());
    EXPECT_EQ(query->Int64(0), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, WriterLockTest, testing::ValuesIn(test::Engines()),
                         [](const auto& info) { return test::EngineName(info.param); });

} // namespace
} // namespace gb
