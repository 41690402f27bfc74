#pragma once

#include "support/temp_folder.h"

#include <string>

namespace gb::test {

// A program folder with the report definitions and a users.ini pointing at a database folder that holds a
// users database with the rows of `insertSql` (an INSERT statement, or empty for none).
struct Installation
{
    explicit Installation(const std::string& insertSql = {}, bool withSettings = true);

    // Runs SQL on the database the way another program would.
    void Exec(const std::string& sql) const;
    std::string DatabaseFile() const { return data.file("users.mdb"); }

    TempFolder program;
    TempFolder data;
};

} // namespace gb::test
