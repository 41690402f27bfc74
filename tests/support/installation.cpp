#include "installation.h"

#include "users/schema.h"

#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

namespace gb::test {

Installation::Installation(const std::string& insertSql, bool withSettings)
{
    std::filesystem::copy(GB_REPORT_FOLDER, program.file("rep"));
    CreateUsersDatabase(DatabaseFile());
    if (!insertSql.empty()) {
        Exec(insertSql);
    }
    if (withSettings) {
        WriteFile(program.file("users.ini"), "[Files]\r\nDatabasepath=" + data.path() + "\r\n");
    }
}

void Installation::Exec(const std::string& sql) const
{
    sqlite3* db = nullptr;
    sqlite3_open(DatabaseFile().c_str(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(message);
    }
}

} // namespace gb::test
