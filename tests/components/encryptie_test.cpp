/*
 * Tests the Encryptie component by its results: Versleutel turns text into printable
 * "v1:"-prefixed text, and Ontsleutel turns it back. VersleutelBestand, OntsleutelBestand and
 * OntsleutelInhoud do the same for files, on disk or in memory. Altered, cut-off, foreign or
 * wrongly keyed input must throw ScrambleError, and a missing source must throw FileError. Every
 * test goes through the one keyed instance that Keyed hands out, and a second group checks
 * MapBestaat and BestandBestaat.
 */
#include "components/encryptie.h"
#include "components/file_error.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace gb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Hands out one function-local static instance shared by every test, and sets SysteemSleutel on
// each call, so the key is in place whichever test runs first.
Encryptie& Keyed()
{
    static Encryptie scrambler;
    scrambler.ZetSleutel(SysteemSleutel);
    return scrambler;
}

// Each parameter is a plain text that must survive a round trip through Versleutel and Ontsleutel
// with every byte intact.
class ScrambleTextTest : public testing::TestWithParam<std::string>
{
};

TEST_P(ScrambleTextTest, RoundTripsExactlyAsPrintableText)
{
    const std::string scrambled = Keyed().Versleutel(GetParam(), "");
    EXPECT_TRUE(scrambled.starts_with("v1:"));
    for (char c : scrambled) {
        // Every output character must lie in 0x20..0x7E, so the scrambled form can sit in a text
        // file, for example as an INI value.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not printable: " << static_cast<int>(c);
    }
    // An empty needle would be found at position 0 of any text, so the empty case searches for a
    // control byte instead; printable output can never contain it.
    EXPECT_EQ(scrambled.find(GetParam().empty() ? "\x01" : GetParam()), std::string::npos);
    EXPECT_EQ(Keyed().Ontsleutel(scrambled, ""), GetParam());
}

// The cases cover an empty text, outer spaces, multi-byte UTF-8, an embedded NUL (the length-3
// constructor keeps it) and a long run. Raw bytes make poor test names, so the cases are named
// text0 to text5 by index.
INSTANTIATE_TEST_SUITE_P(Texts, ScrambleTextTest,
                         testing::Values(std::string(), std::string("geheim"), std::string(" spatie "),
                                         std::string("Émile€"), std::string("a\0b", 3), std::string(500, 'x')),
                         [](const auto& info) { return "text" + std::to_string(info.index); });

TEST(Encryptie, SameTextScramblesDifferentlyEachTime)
{
    // Scrambling the same text twice must give different output, so equal outputs cannot show that
    // the inputs were equal.
    EXPECT_NE(Keyed().Versleutel("geheim"), Keyed().Versleutel("geheim"));
}

TEST(Encryptie, AnotherInstanceWithTheSameKeyUnscrambles)
{
    // A fresh instance given the same key can read what the shared one wrote, so only the key
    // needs to match, not any state of the instance.
    Encryptie other;
    other.ZetSleutel(SysteemSleutel);
    EXPECT_EQ(other.Ontsleutel(Keyed().Versleutel("wachtwoord")), "wachtwoord");
}

TEST(Encryptie, RejectsTamperedTruncatedForeignAndOtherKeyText)
{
    const std::string good = Keyed().Versleutel("geheim");
    std::string flipped = good;
    // Index 10 lies past the three-character "v1:" prefix, so the body is changed. The ternary
    // makes sure the character really changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    Encryptie otherKey;
    otherKey.ZetSleutel("een andere sleutel");
    // The bad inputs are the flipped body, the text minus its last 4 characters, plain text
    // without the prefix, the bare prefix, a body of '@' characters, and good text relabelled
    // "v2:".
    for (const std::string& bad : {flipped, good.substr(0, good.size() - 4), std::string("geheim"), std::string("v1:"),
                                   std::string("v1:@@@@"), std::string("v2:") + good.substr(3)}) {
        EXPECT_THROW(Keyed().Ontsleutel(bad), ScrambleError) << bad;
    }
    EXPECT_THROW(otherKey.Ontsleutel(good), ScrambleError);
}

TEST(Encryptie, RefusesToWorkWithoutKey)
{
    Encryptie unkeyed;
    // Without a ZetSleutel call, scrambling must refuse with ScrambleError and not produce output.
    EXPECT_THROW(unkeyed.Versleutel("x"), ScrambleError);
}

TEST(Encryptie, FileRoundTripsAnyBytesAndLeavesSource)
{
    TempFolder folder;
    std::string content = "[DJ1]\r\nLive=1\r\n";
    // After an INI-like header, the content gets every byte value from 0 to 255, so the file path
    // must not treat anything as text.
    for (int b = 0; b < 256; ++b) {
        content += static_cast<char>(b);
    }
    WriteFile(folder.file("plain.ini"), content);
    Keyed().VersleutelBestand(folder.file("plain.ini"), folder.file("rights.sec"), "");
    EXPECT_EQ(ReadFile(folder.file("plain.ini")), content);
    // The scrambled file must not contain the plain key line.
    EXPECT_EQ(ReadFile(folder.file("rights.sec")).find("Live=1"), std::string::npos);

    // The destination is filled first with longer text, so any leftover tail would show if it were
    // only overwritten in place.
    WriteFile(folder.file("back.ini"), "old content that must be replaced entirely");
    Keyed().OntsleutelBestand(folder.file("rights.sec"), folder.file("back.ini"), "");
    EXPECT_EQ(ReadFile(folder.file("back.ini")), content);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(folder.file("back.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the plain result is for its owner only";
}

TEST(Encryptie, ContentIsUnscrambledInMemoryWithoutWritingAFile)
{
    TempFolder folder;
    const std::string content = "[DJ1]\r\nLive=1\r\n";
    WriteFile(folder.file("plain.ini"), content);
    // The plain file is removed next, so the folder holds only rights.sec before the in-memory
    // read.
    Keyed().VersleutelBestand(folder.file("plain.ini"), folder.file("rights.sec"));
    std::filesystem::remove(folder.file("plain.ini"));
    const auto names = [&folder] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    };
    const auto before = names();
    EXPECT_EQ(Keyed().OntsleutelInhoud(folder.file("rights.sec")), content);
    // An unchanged listing shows that OntsleutelInhoud left no temporary or result file behind.
    EXPECT_EQ(names(), before);
}

TEST(Encryptie, EmptyFileRoundTrips)
{
    TempFolder folder;
    WriteFile(folder.file("empty"), "");
    Keyed().VersleutelBestand(folder.file("empty"), folder.file("empty.sec"));
    Keyed().OntsleutelBestand(folder.file("empty.sec"), folder.file("back"));
    EXPECT_EQ(ReadFile(folder.file("back")), "");
}

TEST(Encryptie, DamagedFileIsReportedAndDestinationUntouched)
{
    TempFolder folder;
    WriteFile(folder.file("plain"), "Live=1");
    Keyed().VersleutelBestand(folder.file("plain"), folder.file("good.sec"));
    const std::string good = ReadFile(folder.file("good.sec"));
    std::string flipped = good;
    // Flips the lowest bit of the third-to-last byte of the scrambled file.
    flipped[flipped.size() - 3] ^= 0x01;
    std::string version = good;
    // Overwrites byte 5 with the value 2.
    version[5] = 2;
    // The cases are the flipped file, its first 20 bytes, an unscrambled INI text, the changed
    // byte 5, and an empty file.
    const std::string cases[] = {flipped, good.substr(0, 20), std::string("[DJ1]\r\nLive=1\r\n"), version, ""};
    for (const auto& bad : cases) {
        WriteFile(folder.file("bad.sec"), bad);
        WriteFile(folder.file("dest"), "keep");
        EXPECT_THROW(Keyed().OntsleutelBestand(folder.file("bad.sec"), folder.file("dest")), ScrambleError);
        EXPECT_THROW(Keyed().OntsleutelInhoud(folder.file("bad.sec")), ScrambleError);
        // Both failing calls must leave the "keep" destination exactly as it was.
        EXPECT_EQ(ReadFile(folder.file("dest")), "keep");
    }
}

TEST(Encryptie, MissingSourceFileIsAFileError)
{
    TempFolder folder;
    // A missing source is a FileError, not a ScrambleError, and no output file may appear.
    EXPECT_THROW(Keyed().VersleutelBestand(folder.file("none"), folder.file("out")), FileError);
    EXPECT_THROW(Keyed().OntsleutelInhoud(folder.file("none")), FileError);
    EXPECT_FALSE(BestandBestaat(folder.file("out")));
}

TEST(Globals, FolderAndFileExistence)
{
    TempFolder folder;
    WriteFile(folder.file("f"), "x");
    // MapBestaat holds only for a folder, and BestandBestaat only for a file. Both are false for a
    // missing path and for an empty one.
    EXPECT_TRUE(MapBestaat(folder.path()));
    EXPECT_FALSE(MapBestaat(folder.file("f")));
    EXPECT_FALSE(MapBestaat(folder.file("none")));
    EXPECT_FALSE(MapBestaat(""));
    EXPECT_TRUE(BestandBestaat(folder.file("f")));
    EXPECT_FALSE(BestandBestaat(folder.path()));
    EXPECT_FALSE(BestandBestaat(folder.file("none")));
    EXPECT_FALSE(BestandBestaat(""));
}

} // namespace
} // namespace gb
