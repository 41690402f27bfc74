#include "db/database.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace gb {
namespace {

using test::TempFolder;

// A throw-away cluster of the test's own (scripts/pg-test-server.sh), which it may stop and start again without
// disturbing the other tests' server.
class PrivateServer
{
public:
    PrivateServer()
    {
        // The cluster may belong to another user (postgres, when the tests run as root).
        std::filesystem::permissions(m_folder,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                         | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                         | std::filesystem::perms::others_exec);
        const std::string output = Script("start");
        m_startOutput = output;
        const auto at = output.find("GB_TEST_PG=");
        if (at != std::string::npos) {
            m_conninfo = output.substr(at + 11, output.find('\n', at) - at - 11);
        }
    }
    ~PrivateServer() { Script("stop"); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& conninfo() const { return m_conninfo; }
    const std::string& startOutput() const { return m_startOutput; }
    void Halt() { Script("halt"); }
    void Resume() { Script("resume"); }

private:
    std::string Script(const std::string& action)
    {
        const std::string command
            = "bash " GB_SOURCE_DIR "/scripts/pg-test-server.sh " + action + " " + m_folder + "/server 2>&1";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                output += buffer;
            }
            ::pclose(pipe);
        }
        return output;
    }

    TempFolder m_temp;
    std::string m_folder = m_temp.path();
    std::string m_conninfo;
    std::string m_startOutput;
};

// The faults of a server, each with a Dutch message naming server and database, nothing half-written, and the
// next operation working again once the cause is gone.
class ServerFaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(db::Engine::PostgreSQL);
        server = std::make_unique<PrivateServer>();
        ASSERT_FALSE(server->conninfo().empty()) << "the private server did not start: " << server->startOutput();
        db::OpenPostgres(server->conninfo(), db::OpenOptions {})->Execute("CREATE DATABASE storingen");
        CreateServerDatabase(folder.path(), server->conninfo() + " dbname=storingen");
        source.DatabaseName(file);
        source.Statement(sql::ById);
        source.Refresh();
        source.AddNew();
        source.Fields("radionaam", "Eerste");
        source.Update();
    }

    void ExpectNamesServerAndDatabase(const DatabaseError& error)
    {
        const std::string text = error.what();
        const std::string port = server->conninfo().substr(server->conninfo().find("port=") + 5, 5);
        EXPECT_NE(text.find("server \"127.0.0.1:" + port + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("database \"storingen\""), std::string::npos) << text;
    }

    std::unique_ptr<PrivateServer> server;
    TempFolder folder;
    std::string file = folder.file("users.mdb");
    RecordSource source;
};

TEST_F(ServerFaultTest, ServerStoppedMidSaveLosesNothingAndTheNextSaveWorks)
{
    source.Edit();
    source.Fields("voornaam", "Half");
    server->Halt();
    try {
        source.Update();
        FAIL() << "a save without a server must fail";
    } catch (const DatabaseError& error) {
        ExpectNamesServerAndDatabase(error);
    }

    RecordSource atStart; // a program that starts while the server is down
    atStart.DatabaseName(file);
    atStart.Statement(sql::ById);
    try {
        atStart.Refresh();
        FAIL() << "opening without a server must fail";
    } catch (const DatabaseError& error) {
        ExpectNamesServerAndDatabase(error);
    }

    server->Resume();
    source.Refresh();
    ASSERT_EQ(source.RecordCount(), 1);
    EXPECT_EQ(source.Fields("voornaam"), std::nullopt) << "the save that failed wrote nothing";
    source.Edit();
    source.Fields("voornaam", "Heel");
    source.Update();
    atStart.Refresh();
    EXPECT_EQ(atStart.Fields("voornaam"), FieldValue("Heel"));
}

TEST_F(ServerFaultTest, ALockHeldPastTheWaitIsBusyAndTheSaveWorksOnceItIsFree)
{
    const auto other = db::OpenPostgres(server->conninfo() + " dbname=storingen", db::OpenOptions {});
    other->Begin();
    other->Execute("UPDATE users SET voornaam = 'Ander' WHERE radionaam = 'Eerste'");
    source.BusyTimeout(300);
    source.Edit();
    source.Fields("voornaam", "Ik");
    try {
        source.Update();
        FAIL() << "the row is locked";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::Busy) << error.what();
    }
    other->Rollback();
    source.Edit();
    source.Fields("voornaam", "Ik");
    source.Update();
    source.Refresh();
    EXPECT_EQ(source.Fields("voornaam"), FieldValue("Ik"));
}

TEST_F(ServerFaultTest, AMissingColumnOrNoRightIsNamed)
{
    const auto owner = db::OpenPostgres(server->conninfo() + " dbname=storingen", db::OpenOptions {});
    owner->Execute("CREATE ROLE gast LOGIN");
    RecordSource guest;
    const TempFolder guestFolder;
    test::WriteFile(guestFolder.file("users.pg"), server->conninfo() + " dbname=storingen user=gast\n");
    guest.DatabaseName(guestFolder.file("users.mdb"));
    guest.Statement(sql::ById);
    try {
        guest.Refresh();
        FAIL() << "the role has no right on the table";
    } catch (const DatabaseError& error) {
        ExpectNamesServerAndDatabase(error);
    }
    owner->Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON users TO gast");
    guest.Refresh();
    EXPECT_EQ(guest.RecordCount(), 1);

    owner->Execute("ALTER TABLE users DROP COLUMN gsm");
    RecordSource fresh;
    fresh.DatabaseName(file);
    fresh.Statement(sql::ById);
    try {
        fresh.Refresh();
        FAIL() << "a column is missing";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::WrongLayout);
        EXPECT_NE(std::string(error.what()).find("gsm"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace gb
