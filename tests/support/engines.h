#pragma once

#include "db/database.h"

#include <memory>
#include <string>
#include <vector>

namespace gb::test {

// The engines a suite runs on: SQLite always, PostgreSQL with the test server (GB_TEST_PG, a libpq connection
// string that scripts/test.sh sets after starting a throw-away cluster).
std::vector<db::Engine> Engines();
std::string EngineName(db::Engine engine);

// Why the PostgreSQL cases cannot run here, or empty when the test server is there.
std::string WhyNoServer();

// An empty users database in `folder`, on `engine`: users.mdb, or a fresh database on the test server named by
// users.pg in the folder. Dropped from the server when it goes.
class EngineDatabase
{
public:
    EngineDatabase(db::Engine engine, const std::string& folder);
    ~EngineDatabase();
    EngineDatabase(const EngineDatabase&) = delete;
    EngineDatabase& operator=(const EngineDatabase&) = delete;

    // users.mdb in the folder, the path every program is given.
    const std::string& file() const { return m_file; }
    // Runs SQL as another program would (the studio software), then sets the id sequence past the highest id
    // when it is not already.
    void Exec(const std::string& sql) const;
    db::Engine engine() const { return m_engine; }

private:
    db::Engine m_engine;
    std::string m_file;
    std::string m_name; // of the database on the server
};

} // namespace gb::test

// Skips a PostgreSQL case where there is no test server (and fails it when CI is set).
#define GB_SKIP_WITHOUT_SERVER(engine)                                                                                 \
    do {                                                                                                               \
        if ((engine) == ::gb::db::Engine::PostgreSQL) {                                                                \
            const std::string why = ::gb::test::WhyNoServer();                                                         \
            if (!why.empty()) {                                                                                        \
                if (std::getenv("CI")) {                                                                               \
                    FAIL() << why;                                                                                     \
                }                                                                                                      \
                GTEST_SKIP() << why;                                                                                   \
            }                                                                                                          \
        }                                                                                                              \
    } while (false)
