/*
 * Checks how the path helpers decide where a write may land and what they refuse. WriteTargetTest
 * runs one TargetCase per path kind: its make builds the path in one fresh TempFolder and may
 * point it into a second one. The test then expects either a FileError whose text holds the case's
 * refusal fragment and the quoted path, or a target equal to the expected file after both are made
 * canonical. Cases that must hand a link or folder to another user return nothing and are skipped
 * when the process may not do that. The remaining tests check the atomic writers, IniComponent and
 * ReadRegularFile on planted links and special files, and the permission bits given to new files
 * that hold passwords.
 */
#include "components/atomic_file.h"
#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/ini_component.h"
#include "components/path_rule.h"
#include "support/temp_folder.h"
#include "users/schema.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Someone else: the owner of a planted link.
constexpr uid_t Stranger = 54321;

bool MakeOwnedBy(const std::string& path, uid_t owner)
{
    // lchown changes the owner of the link itself, not of what it points to, and a group of -1
    // leaves the group as it was; without the right to give files away the call fails and this
    // returns false, which callers turn into a skip.
    return ::lchown(path.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

void MakeSocket(const std::string& path)
{
    // Binding a Unix socket to a path leaves a socket node in the folder, which is all the tests
    // need; the descriptor is closed once bind has made it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and at most size minus one bytes are copied, so sun_path
    // always ends in a zero byte; a longer path is cut short and bind then makes the node under
    // the cut name.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

mode_t ModeOf(const std::string& path)
{
    // lstat, not stat, so for a link this reports the link's own type and the tests can see that a
    // FIFO or socket node is still there.
    struct stat info
    {
    };
    ::lstat(path.c_str(), &info);
    return info.st_mode;
}

struct TargetCase
{
    // Used both as the printed parameter and, after cleanup, as the gtest name of the case.
    const char* name;
    // Makes what the path ends at in `folder` (a fresh folder) and `elsewhere` (another one); returns the path,
    // or nothing when the case cannot be made here (it needs another user).
    std::function<std::optional<std::string>(const TempFolder& folder, const TempFolder& elsewhere)> make;
    // Passed straight to WriteTarget; the SameFolder cases expect a link that leaves the folder to
    // be refused.
    LinkScope scope;
    // The file the write lands on, relative to `folder` or as "elsewhere/NAME"; empty when refused.
    std::string lands;
    // Read only when lands is empty; the test looks for it with a plain substring search in the
    // error text.
    const char* refusal; // a part of the refusal's text
};

// gtest calls this overload to print a parameter in failure messages, so a failing case shows its
// name instead of the struct's bytes.
void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteTargetTest : public testing::TestWithParam<TargetCase>
{
};

// Builds the case the kernel's protected-symlinks rule is about: users.exp, owned by Stranger,
// links to the second folder, and the folder gets folderOwner and folderMode. The four cases that
// use it vary one factor at a time: in a sticky world-writable folder owned by us the link is
// refused; when the folder belongs to the link's owner, lacks the sticky bit, or is not writable
// by others, it is followed.
std::optional<std::string> StrangersLink(const TempFolder& folder, const TempFolder& elsewhere, mode_t folderMode,
                                         uid_t folderOwner)
{
    const std::string link = folder.file("users.exp");
    // The link's target, doel, is never created; cases that follow it compare paths, not file
    // contents.
    std::filesystem::create_symlink(elsewhere.file("doel"), link);
    // Either ownership change needs privilege; without it the case reports nothing and the test
    // skips instead of testing a link we own.
    if (!MakeOwnedBy(link, Stranger) || ::chown(folder.path().c_str(), folderOwner, static_cast<gid_t>(-1)) != 0) {
        return std::nullopt;
    }
    ::chmod(folder.path().c_str(), folderMode);
    return link;
}

TEST_P(WriteTargetTest, FollowsOnlyWhatTheKernelWouldAndReplacesOnlyFiles)
{
    const auto& c = GetParam();
    TempFolder folder;
    TempFolder elsewhere;
    // Building happens inside the test body so each case gets its own pair of fresh folders.
    const auto path = c.make(folder, elsewhere);
    if (!path) {
        GTEST_SKIP() << "needs the right to give a file to another user";
    }
    // An empty lands means this path must be refused, so any returned target is a failure.
    if (c.lands.empty()) {
        try {
            const std::string target = WriteTarget(*path, c.scope);
            // Reached only when WriteTarget returned instead of throwing; the followed target is
            // printed to show where it went.
            FAIL() << "followed to " << target;
        } catch (const FileError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
            // The refusal must quote the path exactly as the caller gave it, e.g.
            // "/tmp/x/users.exp" in double quotes.
            EXPECT_NE(text.find("\"" + *path + "\""), std::string::npos) << text;
        }
        return;
    }
    // "elsewhere/" has ten characters, so substr(10) turns "elsewhere/doel" into "doel" inside the
    // second folder; any other value is taken relative to the first folder.
    const std::string expected
        = c.lands.starts_with("elsewhere/") ? elsewhere.file(c.lands.substr(10)) : folder.file(c.lands);
    // Both sides go through weakly_canonical because the target often does not exist yet (nieuw,
    // doel, echt.ini) and the temporary folders may sit behind links, so a plain string compare
    // could differ for the same file.
    EXPECT_EQ(std::filesystem::weakly_canonical(WriteTarget(*path, c.scope)),
              std::filesystem::weakly_canonical(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WriteTargetTest,
    testing::Values(
        TargetCase {"new file", [](const TempFolder& f, const TempFolder&) { return f.file("nieuw"); },
                    LinkScope::Anywhere, "nieuw", ""},
        TargetCase {"regular file",
                    [](const TempFolder& f, const TempFolder&) {
                        WriteFile(f.file("oud"), "x");
                        return f.file("oud");
                    },
                    LinkScope::Anywhere, "oud", ""},
        TargetCase {"own link elsewhere",
                    [](const TempFolder& f, const TempFolder& e) {
                        // The link belongs to the running user, so it is followed wherever it
                        // points when the scope is Anywhere.
                        std::filesystem::create_symlink(e.file("doel"), f.file("users.exp"));
                        return f.file("users.exp");
                    },
                    LinkScope::Anywhere, "elsewhere/doel", ""},
        TargetCase {"stranger's link in a sticky folder everyone writes",
                    [](const TempFolder& f, const TempFolder& e) { return StrangersLink(f, e, 01777, ::geteuid()); },
                    LinkScope::Anywhere, "", "van een andere gebruiker"},
        TargetCase {"stranger's link in his own sticky folder",
                    [](const TempFolder& f, const TempFolder& e) { return StrangersLink(f, e, 01777, Stranger); },
                    LinkScope::Anywhere, "elsewhere/doel", ""},
        TargetCase {"stranger's link in a folder without the sticky bit",
                    [](const TempFolder& f, const TempFolder& e) { return StrangersLink(f, e, 0777, ::geteuid()); },
                    LinkScope::Anywhere, "elsewhere/doel", ""},
        TargetCase {"stranger's link in a sticky folder only its owner writes",
                    [](const TempFolder& f, const TempFolder& e) { return StrangersLink(f, e, 01755, ::geteuid()); },
                    LinkScope::Anywhere, "elsewhere/doel", ""},
        TargetCase {"FIFO",
                    [](const TempFolder& f, const TempFolder&) {
                        ::mkfifo(f.file("pijp").c_str(), 0600);
                        return f.file("pijp");
                    },
                    LinkScope::Anywhere, "", "geen gewoon bestand"},
        TargetCase {"link to a FIFO",
                    [](const TempFolder& f, const TempFolder&) {
                        ::mkfifo(f.file("pijp").c_str(), 0600);
                        // A relative link target resolves against the link's own folder, so this
                        // reaches the FIFO beside it; the refusal shows the link is followed
                        // before the file kind is checked.
                        std::filesystem::create_symlink("pijp", f.file("rapport.pdf"));
                        return f.file("rapport.pdf");
                    },
                    LinkScope::Anywhere, "", "geen gewoon bestand"},
        TargetCase {"socket",
                    [](const TempFolder& f, const TempFolder&) {
                        MakeSocket(f.file("s"));
                        return f.file("s");
                    },
                    LinkScope::Anywhere, "", "geen gewoon bestand"},
        TargetCase {"device node", [](const TempFolder&, const TempFolder&) { return std::string("/dev/null"); },
                    LinkScope::Anywhere, "", "geen gewoon bestand"},
        TargetCase {"link to a device node",
                    [](const TempFolder& f, const TempFolder&) {
                        // An absolute link to a device: refused for the kind of its target, not
                        // for leaving the folder, since the scope is Anywhere.
                        std::filesystem::create_symlink("/dev/null", f.file("users.exp"));
                        return f.file("users.exp");
                    },
                    LinkScope::Anywhere, "", "geen gewoon bestand"},
        TargetCase {"folder",
                    [](const TempFolder& f, const TempFolder&) {
                        std::filesystem::create_directory(f.file("map"));
                        return f.file("map");
                    },
                    LinkScope::Anywhere, "", "het is een map"},
        TargetCase {"own file's link out of the folder",
                    [](const TempFolder& f, const TempFolder& e) {
                        // Under SameFolder an absolute link into the second folder must be refused
                        // even though the running user owns it.
                        std::filesystem::create_symlink(e.file("doel"), f.file("userlevels.ini"));
                        return f.file("userlevels.ini");
                    },
                    LinkScope::SameFolder, "", "buiten de map"},
        TargetCase {"own file's link out of the folder and back",
                    [](const TempFolder& f, const TempFolder& e) {
                        // A two-step chain that leaves the folder and comes back to a file inside
                        // it; the case expects a refusal, so ending in the folder is not enough
                        // when the way there leaves it.
                        std::filesystem::create_symlink(f.file("echt"), e.file("tussen"));
                        std::filesystem::create_symlink(e.file("tussen"), f.file("userlevels.ini"));
                        return f.file("userlevels.ini");
                    },
                    LinkScope::SameFolder, "", "buiten de map"},
        TargetCase {"own file's link in the folder",
                    [](const TempFolder& f, const TempFolder&) {
                        // A relative link that stays in the folder is followed, and the write
                        // lands on echt.ini although that file does not exist yet.
                        std::filesystem::create_symlink("echt.ini", f.file("userlevels.ini"));
                        return f.file("userlevels.ini");
                    },
                    LinkScope::SameFolder, "echt.ini", ""}),
    [](const testing::TestParamInfo<TargetCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so each other
        // character becomes '_', e.g. "stranger's link" turns into "stranger_s_link".
        std::string name = info.param.name;
        for (char& ch : name) {
            // isalnum is given an unsigned char because a negative char value would be outside its
            // allowed range.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// What is not a regular file stays as it was: the writers refuse it instead of renaming a file over it.
TEST(WriteFileAtomically, NeverReplacesAFifoOrASocket)
{
    TempFolder folder;
    ::mkfifo(folder.file("pijp").c_str(), 0600);
    MakeSocket(folder.file("s"));
    // Each of the four writers and RemoveFile must throw on both special files; the loop variable
    // is a copy so the literal converts to std::string once per name.
    for (const std::string name : {"pijp", "s"}) {
        EXPECT_THROW(WriteFileAtomically(folder.file(name), "geheim"), FileError) << name;
        EXPECT_THROW(AtomicFileWriter(folder.file(name)), FileError) << name;
        EXPECT_THROW(UpdateFileAtomically(folder.file(name), [](const std::string& s) { return s; }), FileError)
            << name;
        EXPECT_THROW(RemoveFile(folder.file(name)), FileError) << name;
    }
    // The nodes are checked afterwards with lstat-based ModeOf: a rename over them would have left
    // a regular file here.
    EXPECT_TRUE(S_ISFIFO(ModeOf(folder.file("pijp"))));
    EXPECT_TRUE(S_ISSOCK(ModeOf(folder.file("s"))));
}

// A lock file planted as a link would make the writer create (or lock) a file elsewhere.
TEST(WriteFileAtomically, RefusesALockFilePlantedAsALink)
{
    TempFolder folder;
    TempFolder elsewhere;
    // The lock file for users.exp is a link to a file that does not exist; a writer that opened it
    // with create would make that file.
    std::filesystem::create_symlink(elsewhere.file("gemaakt"), LockFileOf(folder.file("users.exp")));
    EXPECT_THROW(WriteFileAtomically(folder.file("users.exp"), "geheim"), FileError);
    // Neither the link's target nor the file being written may appear: the refusal comes before
    // anything is created.
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("gemaakt")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("users.exp")));
}

TEST(IniComponent, RefusesAStrangersLinkInASharedFolderAndLeavesItsTarget)
{
    TempFolder shared;
    TempFolder elsewhere;
    WriteFile(elsewhere.file("doel"), "[Van iemand]\nsleutel=waarde\n");
    // Same setup as the refused WriteTarget case: a sticky world-writable folder of ours holding a
    // link owned by Stranger.
    const auto link = StrangersLink(shared, elsewhere, 01777, ::geteuid());
    if (!link) {
        GTEST_SKIP() << "needs the right to give a file to another user";
    }
    IniComponent ini;
    ini.IniFile(*link);
    ini.Section("Database");
    ini.Key("DatabasePath");
    // Setting the value is the step that writes the file, so that is where the refusal must
    // surface.
    EXPECT_THROW(ini.Value("/srv"), FileError);
    // The link's target keeps its exact bytes, so nothing was written through the link.
    EXPECT_EQ(ReadFile(elsewhere.file("doel")), "[Van iemand]\nsleutel=waarde\n");
}

TEST(ReadRegularFile, RefusesAFifoWithoutWaitingForItsWriter)
{
    TempFolder folder;
    const std::string fifo = folder.file("users.exp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer opens it, so the read runs on its own
    // thread and reports either "read" or the error text.
    auto reading = std::async(std::launch::async, [&] {
        try {
            ReadRegularFile(fifo);
            return std::string("read");
        } catch (const FileError& error) {
            return std::string(error.what());
        }
    });
    // Five seconds is the limit for an answer; a read that stat-checks before opening returns long
    // before that.
    const bool answered = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // If the read is stuck, opening the FIFO for writing completes its open and closing it again
    // gives end of file, so get() returns and the test can fail instead of hanging.
    if (!answered) {
        // Let the waiting read end, so that the test can.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
    }
    const std::string outcome = reading.get();
    EXPECT_TRUE(answered) << "the read waited for a writer";
    EXPECT_NE(outcome.find("geen gewoon bestand"), std::string::npos) << outcome;
    // A folder and a character device are refused as well, without needing a thread: neither
    // blocks.
    EXPECT_THROW(ReadRegularFile(folder.path()), FileError);
    EXPECT_THROW(ReadRegularFile("/dev/zero"), FileError);
}

struct ModeCase
{
    const char* name;
    // Applied with chmod before the files are made; the setgid and sticky bits are part of it.
    mode_t folderMode;
    bool otherGroup; // the folder belongs to another group than the writer's
    // The expected permission bits of each new file, compared after masking with 07777.
    mode_t fileMode;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SecretModeTest : public testing::TestWithParam<ModeCase>
{
};

// A new database and a new rights file hold passwords: never readable by everyone; shared with the folder's group
// only when the folder is shared by a group.
TEST_P(SecretModeTest, NewFilesWithPasswordsGetTheModeOfTheirFolder)
{
    const auto& c = GetParam();
    TempFolder folder;
    // A group id chosen for the test; giving the folder to it needs privilege, and without it the
    // case is skipped.
    constexpr gid_t StudioGroup = 54322;
    if (c.otherGroup && ::chown(folder.path().c_str(), static_cast<uid_t>(-1), StudioGroup) != 0) {
        GTEST_SKIP() << "needs the right to give a folder to another group";
    }
    // chmod comes after the group change, so the folder ends with exactly this mode.
    ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
    // The umask is cleared while the files are made so the result shows only the modes the code
    // picks; the old umask is put back before any checks.
    const mode_t umaskBefore = ::umask(0);
    // Both files that hold passwords are made new: the database and the encrypted rights file.
    CreateUsersDatabase(folder.file("users.mdb"));
    WriteFile(folder.file("bron"), "[DJ1]\n");
    SysteemEncryptie().VersleutelBestand(folder.file("bron"), folder.file("userlevels.sec"));
    ::umask(umaskBefore);
    for (const std::string name : {"users.mdb", "userlevels.sec"}) {
        struct stat info
        {
        };
        ASSERT_EQ(::stat(folder.file(name).c_str(), &info), 0);
        // Masking with 07777 keeps permission and special bits and drops the file-type bits from
        // st_mode.
        EXPECT_EQ(info.st_mode & 07777, c.fileMode) << name;
        // Group ownership matters only when the group may read, e.g. in the setgid 02750 folder
        // the file must get the folder's group, not the writer's own.
        if (c.otherGroup && (c.fileMode & S_IRGRP)) {
            EXPECT_EQ(info.st_gid, StudioGroup) << name;
        }
        // Whatever mode was picked, it must not trigger the world-readable warning.
        EXPECT_EQ(WorldReadableWarning(folder.file(name)), std::nullopt) << name;
    }
}

// Worked cases: a 0755 folder gives 0600; a 0770 folder gives 0660, also under another group; a
// setgid 02750 folder of another group gives 0660; a sticky 01777 folder gives 0600, so write
// access for everyone grants no group read.
INSTANTIATE_TEST_SUITE_P(Folders, SecretModeTest,
                         testing::Values(ModeCase {"private", 0755, false, 0600},
                                         ModeCase {"group may write", 0770, false, 0660},
                                         ModeCase {"group may write, other group", 0770, true, 0660},
                                         ModeCase {"setgid, other group", 02750, true, 0660},
                                         ModeCase {"everyone may write, sticky", 01777, false, 0600}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(SecretMode, AnExistingRightsFileLosesWhatEveryoneMayButKeepsItsGroup)
{
    TempFolder folder;
    WriteFile(folder.file("bron"), "[DJ1]\n");
    WriteFile(folder.file("userlevels.sec"), "oud");
    ::chmod(folder.file("userlevels.sec").c_str(), 0664);
    SysteemEncryptie().VersleutelBestand(folder.file("bron"), folder.file("userlevels.sec"));
    // The existing 0664 file is rewritten with 0660: the bit for others goes, the group's read and
    // write stay.
    EXPECT_EQ(ModeOf(folder.file("userlevels.sec")) & 07777, 0660u);
}

TEST(WorldReadableWarning, NamesTheFileAndItsMode)
{
    TempFolder folder;
    WriteFile(folder.file("users.mdb"), "x");
    ::chmod(folder.file("users.mdb").c_str(), 0644);
    const auto warning = WorldReadableWarning(folder.file("users.mdb"));
    ASSERT_TRUE(warning);
    // The warning quotes the full path and names the mode as four octal digits.
    EXPECT_NE(warning->find("\"" + folder.file("users.mdb") + "\""), std::string::npos) << *warning;
    EXPECT_NE(warning->find("0644"), std::string::npos) << *warning;
    ::chmod(folder.file("users.mdb").c_str(), 0640);
    // With 0640 no one outside the group may read, so there is no warning; a missing file gives
    // none either.
    EXPECT_EQ(WorldReadableWarning(folder.file("users.mdb")), std::nullopt);
    EXPECT_EQ(WorldReadableWarning(folder.file("weg")), std::nullopt);
}

} // namespace
} // namespace gb
