/*
 * Provides test suites with a users database, either on SQLite or on a PostgreSQL test server
 * named by the GB_TEST_PG connection string. Statements that create or drop server databases go
 * through a connection to the server's postgres database. EngineDatabase creates its database when
 * constructed and drops the server one when destroyed.
 */
#include "engines.h"

#include "components/encryptie.h"
#include "users/schema.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace gb::test {
namespace {

std::string Server()
{
    const char* conninfo = std::getenv("GB_TEST_PG");
    // An unset variable gives an empty string, which WhyNoServer reads as no server.
    return conninfo ? conninfo : "";
}

std::unique_ptr<db::Connection> Administration()
{
    return db::OpenPostgres(Server() + " dbname=postgres", db::OpenOptions {});
}

} // namespace

std::vector<db::Engine> Engines()
{
    return {db::Engine::SQLite, db::Engine::PostgreSQL};
}

std::string EngineName(db::Engine engine)
{
    return engine == db::Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

std::string WhyNoServer()
{
    if (Server().empty()) {
        return "geen PostgreSQL-testserver: GB_TEST_PG is niet gezet (scripts/test.sh start er een als "
               "initdb en pg_ctl er zijn)";
    }
    try {
        // Only the attempt matters: the connection closes with the temporary unique_ptr.
        Administration();
    } catch (const db::Error& error) {
        return std::string("de PostgreSQL-testserver antwoordt niet: ") + error.what();
    }
    return "";
}

EngineDatabase::EngineDatabase(db::Engine engine, const std::string& folder)
    : m_engine(engine)
    , m_file(folder + "/users.mdb")
{
    // On SQLite an existing users.mdb is kept, and m_name stays empty, so the destructor drops
    // nothing.
    if (engine == db::Engine::SQLite) {
        if (!BestandBestaat(m_file)) {
            CreateUsersDatabase(m_file);
        }
        return;
    }
    static std::atomic<int> counter {0};
    std::random_device random;
    // Process id plus counter keep names apart between parallel test programs and within one, for
    // example gb_4242_3_517 for the fourth database of process 4242.
    m_name = "gb_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_"
        + std::to_string(random() % 100000);
    Administration()->Execute("CREATE DATABASE " + m_name);
    CreateServerDatabase(folder, Server() + " dbname=" + m_name);
}

EngineDatabase::~EngineDatabase()
{
    if (m_name.empty()) {
        return;
    }
    try {
        Administration()->Execute("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (const db::Error&) {
        // A server that has gone takes its databases with it.
    }
}

void EngineDatabase::Exec(const std::string& sql) const
{
    const auto connection = db::Open(db::Locate(m_file), db::OpenOptions {});
    connection->Execute(sql);
    // After rows with ids 1 to 5 on an unused sequence, 5 > 0 so setval makes the next id 6; with
    // the sequence already at 10 the HAVING clause yields no row and nothing changes.
    if (m_engine == db::Engine::PostgreSQL) {
        // Only ever forward, as SQLite's AUTOINCREMENT: an id given once is never given again.
        connection->Execute("SELECT setval(pg_get_serial_sequence('users', 'id'), max(id)) FROM users HAVING max(id) > "
                            "(SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM users_id_seq)");
    }
}

} // namespace gb::test
