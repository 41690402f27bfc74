/*
 * Provokes PostgreSQL faults on a private cluster that each test starts, halts, resumes and
 * reconfigures. The faults are a server stopped during a save, a row lock held past the busy wait,
 * a role without rights, a dropped column, and connections that cannot be made. ServerFaultTest
 * creates the storingen database with one user row and leaves a RecordSource on it. Each test
 * checks the DatabaseError's kind or text, that a failed write left nothing behind, and that the
 * next operation works once the cause is gone. ServerReachTest runs connection faults, each
 * prepared by a ReachCase, and checks the messages of both the record source and the login check.
 */
#include "db/database.h"
#include "login/login_check.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
    // Group and others get read and search rights on the temporary folder, so a cluster run by
    // another user can reach its files.
    PrivateServer()
    {
        // The cluster may belong to another user (postgres, when the tests run as root).
        std::filesystem::permissions(m_folder,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                         | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                         | std::filesystem::perms::others_exec);
        const std::string output = Script("start");
        m_startOutput = output;
        // The start script prints GB_TEST_PG= followed by the connection string. 11 is the length
        // of that marker, and the value runs to the next newline, or to the end of the output when
        // none follows. Without the marker conninfo stays empty, and SetUp reports that together
        // with the script's output.
        const auto at = output.find("GB_TEST_PG=");
        if (at != std::string::npos) {
            m_conninfo = output.substr(at + 11, output.find('\n', at) - at - 11);
        }
    }
    // The destructor body runs before m_temp is destroyed, so the folder still exists while the
    // script stops the cluster. Copying is deleted so the cluster is stopped only once.
    ~PrivateServer() { Script("stop"); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& conninfo() const { return m_conninfo; }
    // The cluster's pg_hba.conf.
    std::string hbaFile() const { return m_folder + "/server/cluster/pg_hba.conf"; }
    const std::string& startOutput() const { return m_startOutput; }
    void Halt() { Script("halt"); }
    void Resume() { Script("resume"); }

private:
    // stderr is merged into the pipe so that error text lands in the returned output. fgets gives
    // at most 511 characters per call, and the loop joins the pieces. A failed popen yields an
    // empty string.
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

    // m_temp must stay declared before m_folder, whose initialiser reads its path.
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
        // Connects without a database name, to the server's default database, in order to create
        // the database the tests use.
        db::OpenPostgres(server->conninfo(), db::OpenOptions {})->Execute("CREATE DATABASE storingen");
        // After this call, file (users.mdb in the same folder) leads the record source to
        // storingen.
        CreateServerDatabase(folder.path(), server->conninfo() + " dbname=storingen");
        source.DatabaseName(file);
        source.Statement(sql::ById);
        source.Refresh();
        // One row with radio name Eerste, which the tests edit and the login check later tries.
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

    // server is declared first and so destroyed last: the source closes before the cluster stops.
    std::unique_ptr<PrivateServer> server;
    TempFolder folder;
    std::string file = folder.file("users.mdb");
    RecordSource source;
};

TEST_F(ServerFaultTest, ServerStoppedMidSaveLosesNothingAndTheNextSaveWorks)
{
    // Editing starts while the server still runs, so the failure comes at Update.
    source.Edit();
    source.Fields("voornaam", "Half");
    server->Halt();
    try {
        source.Update();
        FAIL() << "a save without a server must fail";
    } catch (const DatabaseError& error) {
        ExpectNamesServerAndDatabase(error);
    }

    // A second source that has never connected; it must fail at its first Refresh.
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
    // The first name is still empty, which shows the halted save wrote nothing.
    EXPECT_EQ(source.Fields("voornaam"), std::nullopt) << "the save that failed wrote nothing";
    source.Edit();
    source.Fields("voornaam", "Heel");
    source.Update();
    // The source whose first Refresh failed now reads the row saved through the other source,
    // without being rebuilt.
    atStart.Refresh();
    EXPECT_EQ(atStart.Fields("voornaam"), FieldValue("Heel"));
}

TEST_F(ServerFaultTest, ALockHeldPastTheWaitIsBusyAndTheSaveWorksOnceItIsFree)
{
    // The other connection keeps the row locked inside an open transaction until its rollback.
    const auto other = db::OpenPostgres(server->conninfo() + " dbname=storingen", db::OpenOptions {});
    other->Begin();
    other->Execute("UPDATE users SET voornaam = 'Ander' WHERE radionaam = 'Eerste'");
    // A short busy wait, so the blocked save gives up quickly and reports Busy instead of hanging.
    source.BusyTimeout(300);
    source.Edit();
    source.Fields("voornaam", "Ik");
    try {
        source.Update();
        FAIL() << "the row is locked";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::Busy) << error.what();
    }
    // Rolling back frees the lock and drops the other change, so the row ends with the value saved
    // here. Edit and the field are repeated for the new save.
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
    // A login role with no grants yet.
    owner->Execute("CREATE ROLE gast LOGIN");
    RecordSource guest;
    const TempFolder guestFolder;
    // users.pg beside the guest's users.mdb holds the connection string with user gast.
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
    // The same object that failed now reads the table once the grant exists.
    guest.Refresh();
    EXPECT_EQ(guest.RecordCount(), 1);

    // Drops a column the schema expects. A new source must then report a wrong layout and name
    // that column.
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

// A server that cannot be reached, a log-in refused, a database that is not there, a role with no right on the
// table: the program and the tool (through the record source) and the login check each say what is wrong in a
// Dutch sentence of its own that names the server and the database, with libpq's words only as a detail after
// it, and never the password.
struct ReachCase
{
    // Also serves as the suffix of the generated test name.
    const char* name;
    // Makes what the case needs on the server and returns the connection string of users.pg.
    std::function<std::string(PrivateServer& server, db::Connection& owner, const std::string& conninfo,
                              const std::string& passwordFile)>
        prepare;
    const char* cause; // a part of the Dutch sentence
    const char* database; // the database the message names
};

class ServerReachTest : public ServerFaultTest, public testing::WithParamInterface<ReachCase>
{
protected:
    // RoleWithPassword sets PGPASSFILE for the whole process, so it is cleared after each case,
    // before later tests connect.
    void TearDown() override { ::unsetenv("PGPASSFILE"); }
};

// Used as the log-in password and searched for in every message, none of which may contain it.
constexpr const char* WrongPassword = "fout-geheim-123";

// A role that must give the password "juist-geheim" (scram-sha-256 for it alone) and may read the users.
std::string RoleWithPassword(PrivateServer& server, db::Connection& owner, const std::string& conninfo,
                             const std::string& given, const std::string& passwordFile)
{
    owner.Execute("CREATE ROLE bewaakt LOGIN PASSWORD 'juist-geheim'");
    owner.Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON users TO bewaakt");
    const std::string hba = test::ReadFile(server.hbaFile());
    // pg_hba.conf is read top down and the first matching line wins. Prepending this line
    // therefore asks only this role for scram-sha-256, while every other role keeps its rule. The
    // reload that follows makes the server read the file again.
    test::WriteFile(server.hbaFile(), "host all bewaakt 127.0.0.1/32 scram-sha-256\n" + hba);
    owner.Execute("SELECT pg_reload_conf()");
    // A pgpass line holds host, port, database, user and password, and the star matches any port.
    // An empty given password writes an empty file, so libpq finds no password at all.
    test::WriteFile(passwordFile, given.empty() ? "" : "127.0.0.1:*:storingen:bewaakt:" + given + "\n");
    // libpq ignores a password file that group or others can read, so the file must be readable by
    // its owner only.
    std::filesystem::permissions(passwordFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", passwordFile.c_str(), 1);
    return conninfo + " dbname=storingen user=bewaakt";
}

TEST_P(ServerReachTest, SaysWhatIsWrongInDutchAndNamesServerAndDatabase)
{
    const ReachCase& c = GetParam();
    const auto owner = db::OpenPostgres(server->conninfo() + " dbname=storingen", db::OpenOptions {});
    const TempFolder other;
    // prepare returns the connection string, which is written as users.pg so that both the record
    // source and the login check in that folder use it.
    const std::string conninfo = c.prepare(*server, *owner, server->conninfo(), other.file("pgpass"));
    test::WriteFile(other.file("users.pg"), conninfo + "\n");

    RecordSource record;
    record.DatabaseName(other.file("users.mdb"));
    record.Statement(sql::ById);
    std::string programMessage;
    try {
        record.Refresh();
        FAIL() << "the users cannot be read";
    } catch (const DatabaseError& error) {
        programMessage = error.what();
    }
    // The login check gets the folder, the user Eerste and the wrong password. In every case the
    // users table cannot be read, so the reason is DatabaseUnreadable rather than a refused
    // password.
    const auto loginResult
        = login::CheckLogin(other.path(), "Eerste", WrongPassword, {2026, 12, 14, 7, 0}, login::Detail::Shown);
    EXPECT_EQ(loginResult.reason, login::Reason::DatabaseUnreadable);

    // Each message must open with its own Dutch sentence, followed by libpq's text. Neither
    // password may appear anywhere, the libpq detail included.
    for (const std::string& text : {programMessage, loginResult.message}) {
        const auto libpq = text.find("(libpq: ");
        ASSERT_NE(libpq, std::string::npos) << text;
        const std::string sentence = text.substr(0, libpq);
        EXPECT_NE(sentence.find(c.cause), std::string::npos) << text;
        EXPECT_NE(sentence.find("server \"127.0.0.1:"), std::string::npos) << text;
        EXPECT_NE(sentence.find(std::string("database \"") + c.database + "\""), std::string::npos) << text;
        EXPECT_EQ(text.find(WrongPassword), std::string::npos) << "the password is never told: " << text;
        EXPECT_EQ(text.find("juist-geheim"), std::string::npos) << text;
    }
}

// The two password cases differ only in the password file. no_right_on_the_table logs in as a role
// without grants, and database_missing names the absent database. server_not_reachable points at
// port 1 on the loopback address, where the case counts on nothing listening.
INSTANTIATE_TEST_SUITE_P(
    Faults, ServerReachTest,
    testing::Values(ReachCase {"wrong_password",
                               [](PrivateServer& server, db::Connection& owner, const std::string& conninfo,
                                  const std::string& passwordFile) {
                                   return RoleWithPassword(server, owner, conninfo, WrongPassword, passwordFile);
                               },
                               "de server weigert de aanmelding", "storingen"},
                    ReachCase {"no_password",
                               [](PrivateServer& server, db::Connection& owner, const std::string& conninfo,
                                  const std::string& passwordFile) {
                                   return RoleWithPassword(server, owner, conninfo, "", passwordFile);
                               },
                               "de server vraagt een paswoord en er is er geen", "storingen"},
                    ReachCase {
                        "no_right_on_the_table",
                        [](PrivateServer&, db::Connection& owner, const std::string& conninfo, const std::string&) {
                            owner.Execute("CREATE ROLE zonderrecht LOGIN");
                            return conninfo + " dbname=storingen user=zonderrecht";
                        },
                        "geen recht op de gebruikerstabel", "storingen"},
                    ReachCase {"database_missing",
                               [](PrivateServer&, db::Connection&, const std::string& conninfo, const std::string&) {
                                   return conninfo + " dbname=bestaatniet";
                               },
                               "de database bestaat niet op de server", "bestaatniet"},
                    ReachCase {"server_not_reachable",
                               [](PrivateServer&, db::Connection&, const std::string&, const std::string&) {
                                   return std::string("host=127.0.0.1 port=1 user=gb_test dbname=storingen");
                               },
                               "de server is niet bereikbaar", "storingen"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace gb
