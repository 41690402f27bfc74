#pragma once

#include "support/engines.h"
#include "support/temp_folder.h"

#include <memory>
#include <string>

namespace gb::test {

// The engine the window suites run on: PostgreSQL when GB_TEST_ENGINE is "postgresql" (CTest runs each window
// suite a second time so), else SQLite.
db::Engine SuiteEngine();

// A program folder with the report definitions and a users.ini pointing at a database folder that holds a
// users database (on the suite's engine) with the rows of `insertSql` (an INSERT statement, or empty for none).
struct Installation
{
    explicit Installation(const std::string& insertSql = {}, bool withSettings = true);

    // Runs SQL on the database the way another program would.
    void Exec(const std::string& sql) const;
    std::string DatabaseFile() const { return data.file("users.mdb"); }

    TempFolder program;
    TempFolder data;
    std::shared_ptr<EngineDatabase> database;
};

} // namespace gb::test

// In a Qt Test suite's initTestCase: skips the suite on PostgreSQL without a test server (fails it when CI is set).
#define GB_QSKIP_WITHOUT_SUITE_SERVER()                                                                                \
    do {                                                                                                               \
        if (::gb::test::SuiteEngine() == ::gb::db::Engine::PostgreSQL) {                                               \
            const std::string why = ::gb::test::WhyNoServer();                                                         \
            if (!why.empty()) {                                                                                        \
                if (std::getenv("CI")) {                                                                               \
                    QFAIL(why.c_str());                                                                                \
                }                                                                                                      \
                QSKIP(why.c_str());                                                                                    \
            }                                                                                                          \
        }                                                                                                              \
    } while (false)

// Skips a case that is about the file users.mdb itself, or about the reports, on PostgreSQL.
#define GB_QSKIP_ON_SERVER(why)                                                                                        \
    do {                                                                                                               \
        if (::gb::test::SuiteEngine() == ::gb::db::Engine::PostgreSQL) {                                               \
            QSKIP(why);                                                                                                \
        }                                                                                                              \
    } while (false)
