/*
 * Tests that file failures read as Dutch sentences. ReasonText maps errno values to fixed texts,
 * with EACCES and EPERM sharing one sentence, as do ENOSPC and EDQUOT. WriteFailureTest sets up a
 * folder so that WriteFileAtomically really fails, then checks that the message names the quoted
 * path with the Dutch reason and leaves out the system's strerror text. A last test pins the exact
 * full message of a failed ReadWholeFile.
 */
#include "components/atomic_file.h"
#include "components/file_error.h"
#include "support/temp_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace gb {
namespace {

using test::TempFolder;

// Pairs an errno value with the exact sentence ReasonText must return for it.
struct ReasonCase
{
    int error;
    const char* dutch;
};

// gtest finds this overload by argument-dependent lookup and prints a case as the system's name of
// its error instead of raw struct bytes.
void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << std::strerror(c.error);
}

class ReasonTextTest : public testing::TestWithParam<ReasonCase>
{
};

TEST_P(ReasonTextTest, CommonCausesAreDutchSentences)
{
    // The comparison is exact, so any change to a sentence breaks these cases.
    EXPECT_EQ(ReasonText(GetParam().error), GetParam().dutch);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReasonTextTest,
                         testing::Values(ReasonCase {EACCES, "geen toegang (onvoldoende rechten)"},
                                         ReasonCase {EPERM, "geen toegang (onvoldoende rechten)"},
                                         ReasonCase {EROFS, "het bestandssysteem is alleen-lezen"},
                                         ReasonCase {ENOSPC, "de schijf is vol"},
                                         ReasonCase {EDQUOT, "de schijf is vol"},
                                         ReasonCase {ENOTDIR, "een deel van het pad is geen map"},
                                         ReasonCase {EISDIR, "het is een map, geen bestand"},
                                         ReasonCase {ENOENT, "het bestand of de map bestaat niet"}));

// Real failures of the file functions, each with the Dutch reason and never the system's English one.
struct WriteFailureCase
{
    const char* name;
    // Arranges the folder before the write so the write fails with the expected error; it may do
    // nothing.
    void (*prepare)(const TempFolder&);
    // Joined to the temporary folder through folder.file, so each case writes inside its own fresh
    // folder.
    const char* relativePath;
    int error;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteFailureTest : public testing::TestWithParam<WriteFailureCase>
{
};

TEST_P(WriteFailureTest, NamesTheFileWithADutchReason)
{
    TempFolder folder;
    GetParam().prepare(folder);
    const std::string path = folder.file(GetParam().relativePath);
    try {
        WriteFileAtomically(path, "x");
        FAIL() << "the write must fail";
    } catch (const FileError& error) {
        const std::string text = error.what();
        // The message must contain the quoted path, a colon and the Dutch reason, in that order.
        EXPECT_NE(text.find("\"" + path + "\": " + ReasonText(GetParam().error)), std::string::npos) << text;
        // The system's English text for the same error must not appear anywhere in the message.
        EXPECT_EQ(text.find(std::strerror(GetParam().error)), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailureTest,
    testing::Values(
        WriteFailureCase {"missing_folder", [](const TempFolder&) {}, "weg/users.ini", ENOENT},
        WriteFailureCase {"a_folder_in_its_place",
                          [](const TempFolder& f) { std::filesystem::create_directory(f.file("users.ini")); },
                          "users.ini", EISDIR},
        WriteFailureCase {"a_file_as_folder", [](const TempFolder& f) { test::WriteFile(f.file("map"), ""); },
                          "map/users.ini", ENOTDIR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadWholeFile, MissingFileIsNamedInDutch)
{
    try {
        // The leading folder does not exist, so the open fails with ENOENT.
        ReadWholeFile("/nonexistent/users.ini");
        FAIL() << "reading must fail";
    } catch (const FileError& error) {
        // The message is pinned exactly: the lead text, the quoted path, a colon, the reason and a
        // closing full stop.
        EXPECT_EQ(std::string(error.what()),
                  "Kan het bestand niet lezen \"/nonexistent/users.ini\": het bestand of de map bestaat niet.");
    }
}

} // namespace
} // namespace gb
