/*
 * Builds a test installation: report definitions copied into the program folder, a users database
 * in the data folder on the engine GB_TEST_ENGINE picks, optional seed rows, and a users.ini
 * pointing at the data folder.
 */
#include "installation.h"

#include "users/schema.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace gb::test {

db::Engine SuiteEngine()
{
    const char* engine = std::getenv("GB_TEST_ENGINE");
    // Only the exact value postgresql selects PostgreSQL; unset or any other text gives SQLite.
    return engine && std::string(engine) == "postgresql" ? db::Engine::PostgreSQL : db::Engine::SQLite;
}

Installation::Installation(const std::string& insertSql, bool withSettings)
{
    std::filesystem::copy(GB_REPORT_FOLDER, program.file("rep"));
    database = std::make_shared<EngineDatabase>(SuiteEngine(), data.path());
    if (!insertSql.empty()) {
        Exec(insertSql);
    }
    if (withSettings) {
        WriteFile(program.file("users.ini"), "[Files]\r\nDatabasepath=" + data.path() + "\r\n");
    }
}

void Installation::Exec(const std::string& sql) const
{
    try {
        database->Exec(sql);
    } catch (const db::Error& error) {
        throw std::runtime_error(error.what());
    }
}

} // namespace gb::test
