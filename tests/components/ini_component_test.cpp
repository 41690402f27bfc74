/*
 * Tests INI handling in two layers. The pure string functions ini::Read, ini::ReadEach and
 * ini::Write take file content and return a value or new content. IniComponent is bound to a file
 * through IniFile, Section and Key, in that order, and then reads or writes through Value. Writes
 * go through the atomic-file layer, which takes an flock on the lock file named by LockFileOf,
 * rewrites through a temporary file, follows symbolic links and clears temporary files left by
 * killed writers. The tests pin line-ending and byte-order-mark handling, file modes, refusal of
 * line breaks, blocking and timing out on a held lock, and lost-update safety between processes.
 */
#include "components/atomic_file.h"
#include "components/file_error.h"
#include "components/ini_component.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Mixes CRLF ends, comment and blank lines, a value with outer spaces and a value that contains
// '='. Both the read cases and the write tests use it.
const std::string Sample = "; settings of the studio\r\n"
                           "[Files]\r\n"
                           "Databasepath=D:\\Data\r\n"
                           "\r\n"
                           "[Other]\r\n"
                           "Colour = Blue \r\n"
                           "; keep me\r\n"
                           "KEY=x=y\r\n";

struct ReadCase
{
    const char* name;
    const char* section;
    const char* key;
    const char* expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniReadTest : public testing::TestWithParam<ReadCase>
{
};

TEST_P(IniReadTest, FindsValueOrEmpty)
{
    // Read and a single-pair ReadEach must agree on every case.
    const auto& c = GetParam();
    EXPECT_EQ(ini::Read(Sample, c.section, c.key), c.expected);
    EXPECT_EQ(ini::ReadEach(Sample, {{c.section, c.key}}), std::vector<std::string> {c.expected});
}

// Many keys read at once give what each read alone gives: the first section of a name only, no key before the
// first header, the first of two equal keys, lines ended in any style.
TEST(IniReadEach, GivesWhatReadGivesForEveryKey)
{
    // The content opens with a byte-order mark and a key before any header, which must be ignored.
    // It has [DJ1] with bare-CR ends, a comment that looks like a key, a repeated Semi, a padded
    // lower-case header, and a second [DJ1].
    const std::string content = "\xEF\xBB\xBFLive=9\n"
                                "[DJ1]\rLive=1\rSemi = 2\n"
                                "; Live=0\r\n"
                                "Semi=0\n"
                                "[ dj2 ]\nLive=2\n"
                                "[DJ1]\nJinglePad=1\n"
                                "[BOSS]\n";
    std::vector<std::pair<std::string_view, std::string_view>> keys;
    // Five sections times four keys gives 20 pairs, including an empty section name and a key
    // spelled like the comment line.
    for (const char* section : {"DJ1", "DJ2", "BOSS", "None", ""}) {
        for (const char* key : {"Live", "Semi", "JinglePad", "; Live"}) {
            keys.emplace_back(section, key);
        }
    }
    const auto values = ini::ReadEach(content, keys);
    ASSERT_EQ(values.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(values[i], ini::Read(content, std::string(keys[i].first), std::string(keys[i].second)))
            << keys[i].first << " / " << keys[i].second;
    }
    EXPECT_EQ(values[0], "1");
    // "Semi = 2" matches the key Semi, so the spaces around the key are ignored, but the value
    // keeps its leading space. The later Semi=0 loses to the first match.
    EXPECT_EQ(values[1], " 2");
    EXPECT_EQ(values[2], "") << "a later section of the same name is not read";
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest,
                         testing::Values(ReadCase {"exact", "Files", "Databasepath", "D:\\Data"},
                                         ReadCase {"any case", "FILES", "databasePATH", "D:\\Data"},
                                         ReadCase {"value kept as stored", "Other", "colour", " Blue "},
                                         ReadCase {"equals sign in value", "other", "key", "x=y"},
                                         ReadCase {"missing key", "Files", "Nothing", ""},
                                         ReadCase {"key of another section", "Files", "Colour", ""},
                                         ReadCase {"missing section", "None", "Databasepath", ""},
                                         ReadCase {"comment is no key", "Other", "; keep me", ""}),
                         [](const auto& info) {
                             // gtest names accept only letters, digits and underscores, so spaces
                             // become underscores.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Files made by other programs: line ends of any kind, a byte-order mark.
struct ForeignFileCase
{
    const char* name;
    std::string content;
    std::string databasepath; // what Databasepath reads in `content`
    std::string afterWrite; // `content` after Other=x is written to [Files]
};

void PrintTo(const ForeignFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniForeignFileTest : public testing::TestWithParam<ForeignFileCase>
{
};

TEST_P(IniForeignFileTest, ReadsTheValueAndWritesInTheFilesOwnStyle)
{
    const auto& c = GetParam();
    EXPECT_EQ(ini::Read(c.content, "Files", "Databasepath"), c.databasepath);
    // Other is new to [Files], so Write must append it to that section; the expectations below pin
    // the exact bytes.
    const std::string written = ini::Write(c.content, "Files", "Other", "x");
    EXPECT_EQ(written, c.afterWrite);
    EXPECT_EQ(ini::Read(written, "Files", "Other"), "x");
    EXPECT_EQ(ini::Read(written, "Files", "Databasepath"), c.databasepath);
}

const std::string Bom = "\xEF\xBB\xBF";

// The expectations show that the added line takes the ending of the file's first line: in
// mixed_ends that is CR, so Other=x ends in CR. A last line without an ending gets one first, and
// a file with no line end at all gets CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniForeignFileTest,
    testing::Values(ForeignFileCase {"cr_lf", "[Files]\r\nDatabasepath=/srv/a\r\n", "/srv/a",
                                     "[Files]\r\nDatabasepath=/srv/a\r\nOther=x\r\n"},
                    ForeignFileCase {"bare_cr_ends_the_last_line", "[Files]\r\nDatabasepath=/srv/a\r", "/srv/a",
                                     "[Files]\r\nDatabasepath=/srv/a\rOther=x\r\n"},
                    ForeignFileCase {"cr_only", "[Files]\rDatabasepath=/srv/a\r[Next]\rK=v\r", "/srv/a",
                                     "[Files]\rDatabasepath=/srv/a\rOther=x\r[Next]\rK=v\r"},
                    ForeignFileCase {"lf_only", "[Files]\nDatabasepath=/srv/a", "/srv/a",
                                     "[Files]\nDatabasepath=/srv/a\nOther=x\n"},
                    ForeignFileCase {"mixed_ends", "[Files]\rDatabasepath=/srv/a\r\nK=v\n", "/srv/a",
                                     "[Files]\rDatabasepath=/srv/a\r\nK=v\nOther=x\r"},
                    ForeignFileCase {"byte_order_mark", Bom + "[Files]\r\nDatabasepath=/srv/a\r\n", "/srv/a",
                                     Bom + "[Files]\r\nDatabasepath=/srv/a\r\nOther=x\r\n"},
                    ForeignFileCase {"byte_order_mark_only", Bom, "", Bom + "[Files]\r\nOther=x\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniComponent, ByteOrderMarkIsKeptAndNoSecondSectionAdded)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    // The byte-order mark sits right before "[Files]". If the header were not recognised, the
    // write would append a second [Files] instead of replacing the value.
    WriteFile(path, Bom + "[Files]\r\nDatabasepath=/srv/oud\r\n");
    IniComponent ini;
    ini.IniFile(path);
    ini.Section("Files");
    ini.Key("Databasepath");
    EXPECT_EQ(ini.Value(), "/srv/oud");
    ini.Value("/srv/nieuw");
    EXPECT_EQ(ReadFile(path), Bom + "[Files]\r\nDatabasepath=/srv/nieuw\r\n");
}

TEST(IniComponent, MissingFileOrFolderReadsEmpty)
{
    IniComponent ini;
    // A missing folder, and below it an empty path, both read as empty text rather than throwing.
    ini.IniFile("/nonexistent/folder/users.ini");
    ini.Section("Files");
    ini.Key("Databasepath");
    EXPECT_EQ(ini.Value(), "");
    ini.IniFile("");
    EXPECT_EQ(ini.Value(), "");
}

TEST(IniComponent, WriteChangesOnlyItsOwnLine)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    WriteFile(path, Sample);
    IniComponent ini;
    ini.IniFile(path);
    // Section and key are given in another case than in the file, so matching ignores case. The
    // new value keeps its trailing space as written.
    ini.Section("files");
    ini.Key("DATABASEPATH");
    ini.Value("E:\\Nieuw pad ");
    std::string expected = Sample;
    // The 7 is the length of "D:\Data", so only the old value is swapped, and the comment, the
    // blank line and the other section stay byte for byte.
    expected.replace(expected.find("D:\\Data"), 7, "E:\\Nieuw pad ");
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(ini.Value(), "E:\\Nieuw pad ");
}

TEST(IniComponent, WriteAddsKeyAtEndOfItsSectionAndNewSectionAtEnd)
{
    TempFolder folder;
    const auto path = folder.file("levels.ini");
    WriteFile(path, "[DJ1]\nLive=1\n\n[DJ2]\nLive=0\n");
    IniComponent ini;
    ini.IniFile(path);
    ini.Section("DJ1");
    ini.Key("Semi");
    // The integer overload of Value writes decimal text.
    ini.Value(2);
    ini.Section("BOSS");
    ini.Key("Pasw");
    ini.Value(1);
    // Semi lands right after DJ1's last key and before the blank line. The new [BOSS] is appended
    // at the very end without a blank line, and the LF style is kept.
    EXPECT_EQ(ReadFile(path), "[DJ1]\nLive=1\nSemi=2\n\n[DJ2]\nLive=0\n[BOSS]\nPasw=1\n");
    // Reading back with a lower-case key still finds Pasw.
    ini.Key("pasw");
    EXPECT_EQ(ini.Value(), "1");
}

TEST(IniComponent, WriteCreatesFileWithCrLf)
{
    TempFolder folder;
    const auto path = folder.file("new.ini");
    IniComponent ini;
    ini.IniFile(path);
    ini.Section("Files");
    ini.Key("Databasepath");
    // An empty value still writes the key, as "Databasepath=". A file created from nothing uses
    // CRLF.
    ini.Value("");
    ini.Key("Second");
    ini.Value("2");
    EXPECT_EQ(ReadFile(path), "[Files]\r\nDatabasepath=\r\nSecond=2\r\n");
}

TEST(IniComponent, WriteAfterLastLineWithoutLineEnding)
{
    // The last line, which has no ending, first gets CRLF to match the first line, whether the key
    // goes into [A] or a new [B] is appended.
    EXPECT_EQ(ini::Write("[A]\r\nx=1", "A", "y", "2"), "[A]\r\nx=1\r\ny=2\r\n");
    EXPECT_EQ(ini::Write("[A]\r\nx=1", "B", "y", "2"), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
}

TEST(IniComponent, OwnerOnlyWriteAndKeptPermissions)
{
    TempFolder folder;
    const auto secret = folder.file("secret.ini");
    IniComponent ini;
    // With SetOwnerOnly, a file created by the write gets mode 0600.
    ini.SetOwnerOnly(true);
    ini.IniFile(secret);
    ini.Section("S");
    ini.Key("K");
    ini.Value("v");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto shared = folder.file("shared.ini");
    WriteFile(shared, "[S]\nK=v\n");
    ::chmod(shared.c_str(), 0640);
    IniComponent plain;
    plain.IniFile(shared);
    plain.Section("S");
    plain.Key("K");
    plain.Value("w");
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

class IniLineBreakTest : public testing::TestWithParam<const char*>
{
};

TEST_P(IniLineBreakTest, ValueWithALineBreakIsRefusedAndTheFileKept)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    WriteFile(path, Sample);
    IniComponent ini;
    ini.IniFile(path);
    ini.Section("Files");
    ini.Key("Databasepath");
    try {
        // A value holding CR or LF could inject new lines, for example a second [Files]. It must
        // throw a FileError that names the path and contains "regeleinde", and the file must stay
        // untouched.
        ini.Value(std::string(GetParam()));
        FAIL() << "a value with a line break must be refused";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("regeleinde"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(path), Sample);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLineBreakTest,
                         testing::Values("/srv/radio\n[Files]\nDatabasepath=/elders", "/srv/radio\r[Files]",
                                         "/srv/radio\r\n", "\n"));

TEST(IniComponent, FailedWriteNamesTheFile)
{
    IniComponent ini;
    ini.IniFile("/nonexistent/folder/users.ini");
    ini.Section("Files");
    ini.Key("Databasepath");
    try {
        // The folder does not exist, so the atomic write fails, and the error must carry the full
        // path.
        ini.Value("new");
        FAIL() << "a write into a missing folder must fail";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/folder/users.ini"), std::string::npos) << error.what();
    }
}

// Holds the writers' lock of a file the way another process of ours would, until released or destroyed.
struct HeldLock
{
    // O_CREAT makes the lock file if it is absent. A result of 0 from the non-blocking exclusive
    // flock proves no other holder exists at the start.
    explicit HeldLock(const std::string& file)
        : fd(::open(LockFileOf(file).c_str(), O_RDONLY | O_CREAT, 0666))
    {
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { Release(); }
    // Closing the descriptor drops the flock. Setting -1 lets the destructor call this again
    // without harm.
    void Release()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int fd;
};

TEST(IniComponent, AWriteWaitsForTheWriterHoldingTheLock)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    WriteFile(path, "[Files]\r\nDatabasepath=/srv/oud\r\n");
    HeldLock other(path);
    // This writer must block on the lock held by `other` until Release is called.
    std::thread writer([&] {
        IniComponent ini;
        ini.IniFile(path);
        ini.Section("Files");
        ini.Key("Databasepath");
        ini.Value("/srv/nieuw");
    });
    // The 300 ms give the writer time to reach the lock. An unchanged file then shows it is
    // waiting, not writing around the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(path), "[Files]\r\nDatabasepath=/srv/oud\r\n") << "written while another writer held the lock";
    other.Release();
    // Once the lock is released, the writer finishes, so after the join its value is on disk.
    writer.join();
    EXPECT_EQ(ReadFile(path), "[Files]\r\nDatabasepath=/srv/nieuw\r\n");
}

TEST(UpdateFileAtomically, ALockHeldTooLongIsReportedAsBusyAndNothingWritten)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    WriteFile(path, "oud");
    HeldLock other(path);
    const auto start = std::chrono::steady_clock::now();
    try {
        // Gives up after 200 ms of waiting on the held lock, throwing a FileError with an exact
        // "bezet" message.
        UpdateFileAtomically(
            path, [](const std::string&) { return std::string("nieuw"); }, FileAccess::Shared,
            std::chrono::milliseconds(200));
        FAIL() << "the update must give up";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Het bestand \"" + path
                      + "\" is bezet: een ander programma schrijft het. Probeer het later opnieuw.");
    }
    // Finishing well under 2 s shows the wait is bounded by the given timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(ReadFile(path), "oud");
}

// Two processes each write their own key of one file many times; the last value of each must survive.
TEST(IniComponent, TwoProcessesWritingTheirOwnKeysLoseNoUpdate)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    // Each of the two children rewrites its own key 200 times. If two read-modify-write cycles
    // were not serialized by the lock, a rewrite from stale content would drop the other child's
    // latest value.
    constexpr int Writes = 200;
    std::vector<pid_t> children;
    for (const char* key : {"Eerste", "Tweede"}) {
        // In the child, _exit ends the process without running destructors or atexit handlers
        // copied from the parent test process. Any exception turns into exit status 1.
        const pid_t child = ::fork();
        if (child == 0) {
            IniComponent ini;
            ini.IniFile(path);
            ini.Section("Files");
            ini.Key(key);
            try {
                for (int i = 1; i <= Writes; ++i) {
                    ini.Value(i);
                }
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // Both children must exit normally with status 0, so every write succeeded.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string content = ReadFile(path);
    EXPECT_EQ(ini::Read(content, "Files", "Eerste"), std::to_string(Writes)) << content;
    EXPECT_EQ(ini::Read(content, "Files", "Tweede"), std::to_string(Writes)) << content;
}

// A settings file that is a symbolic link: the file it points at is written, the link stays.
class IniLinkTest : public testing::TestWithParam<bool>
{
};

TEST_P(IniLinkTest, WritesTheFileTheLinkPointsAt)
{
    const bool relative = GetParam();
    TempFolder folder;
    std::filesystem::create_directory(folder.file("echt"));
    const auto target = folder.file("echt/users.ini");
    const auto link = folder.file("users.ini");
    WriteFile(target, "[Files]\r\nDatabasepath=/srv/oud\r\n");
    // The link target is either relative, resolved from the link's own folder, or absolute,
    // depending on the parameter.
    std::filesystem::create_symlink(relative ? std::string("echt/users.ini") : target, link);
    IniComponent ini;
    ini.IniFile(link);
    ini.Section("Files");
    ini.Key("Databasepath");
    ini.Value("/srv/nieuw");
    // The write must replace the target, not swap the link for a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[Files]\r\nDatabasepath=/srv/nieuw\r\n");
    EXPECT_EQ(ini.Value(), "/srv/nieuw");
    // Only the link and the "echt" folder may remain in the link's folder, so no temporary file is
    // left beside the link.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_TRUE(entry.path().filename() == "users.ini" || entry.path().filename() == "echt") << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLinkTest, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "relative" : "absolute"); });

TEST(WriteFileAtomically, ALinkToAFileNotYetThereMakesThatFile)
{
    TempFolder folder;
    // The link points at a file that does not exist yet, so the write must create it there and
    // keep the link.
    std::filesystem::create_symlink(folder.file("doel.exp"), folder.file("users.exp"));
    WriteFileAtomically(folder.file("users.exp"), "inhoud");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("users.exp")));
    EXPECT_EQ(ReadFile(folder.file("doel.exp")), "inhoud");
}

TEST(WriteFileAtomically, ALoopOfLinksIsReported)
{
    TempFolder folder;
    // The two links point at each other, so resolving never ends, and the write must report a
    // FileError instead of looping.
    std::filesystem::create_symlink(folder.file("b"), folder.file("a"));
    std::filesystem::create_symlink(folder.file("a"), folder.file("b"));
    EXPECT_THROW(WriteFileAtomically(folder.file("a"), "x"), FileError);
}

// What a writer that was killed leaves behind, and what the next write must leave alone.
TEST(WriteFileAtomically, RemovesTheTemporaryFilesOfKilledWritersOnly)
{
    TempFolder folder;
    const auto path = folder.file("users.ini");
    // Leftovers look like "." + name + "." + exactly six letters or digits, and these two must be
    // removed.
    for (const char* stale : {".users.ini.a1B2c3", ".users.ini.ZZZZZZ"}) {
        WriteFile(folder.file(stale), "[Files]\r\nDatabasepath=half");
    }
    // These must stay: the lock file, suffixes of three and of seven characters, another file's
    // prefix, a name without the leading dot, and a six-character name whose file is locked.
    const std::vector<std::string> kept = {".users.ini.lock",        ".users.ini.abc",   ".users.ini.a1B2c3d",
                                           ".userlevels.ini.a1B2c3", "users.ini.a1B2c3", ".users.ini.held00"};
    for (const auto& name : kept) {
        WriteFile(folder.file(name), "");
    }
    // A writer that is still at work holds a lock on its temporary file.
    const int held = ::open(folder.file(".users.ini.held00").c_str(), O_RDONLY);
    // A lock on the temporary file marks a writer that is still active, so its file is spared even
    // though the name matches.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    WriteFileAtomically(path, "[Files]\r\n");
    ::close(held);
    std::vector<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        present.push_back(entry.path().filename().string());
    }
    std::sort(present.begin(), present.end());
    std::vector<std::string> expected = kept;
    expected.push_back("users.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(present, expected);
    // Once the lock is closed, the held file counts as stale, so one more sweep removes exactly
    // that one.
    EXPECT_EQ(RemoveStaleTemporaryFiles(path), 1) << "the writer that held its file is gone now";
}

} // namespace
} // namespace gb
