#include "components/encryptie.h"
#include "editor/user_form.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

struct TrimCase
{
    const char* name;
    std::string typed;
    std::string stored;
};

void PrintTo(const TrimCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrimmedTest : public testing::TestWithParam<TrimCase>
{
};

// Only blanks are trimmed: tabs and line breaks are part of what was typed.
TEST_P(TrimmedTest, RemovesLeadingAndTrailingBlanksOnly)
{
    EXPECT_EQ(Trimmed(GetParam().typed), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimmedTest,
                         testing::Values(TrimCase {"blanks", "  Aa Bb  ", "Aa Bb"}, TrimCase {"only_blanks", "   ", ""},
                                         TrimCase {"tabs_kept", "\tAa\t", "\tAa\t"},
                                         TrimCase {"line_breaks_kept", " lijn 1\r\nlijn 2\r\n ",
                                                   "lijn 1\r\nlijn 2\r\n"},
                                         TrimCase {"empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteUser, ARemarkOfLineBreaksIsNoEmptyRemark)
{
    test::TempFolder folder;
    CreateUsersDatabase(folder.file("users.mdb"));
    RecordSource record;
    record.DatabaseName(folder.file("users.mdb"));
    record.Statement(sql::ById);
    record.Refresh();
    Encryptie scrambler;
    scrambler.ZetSleutel(SysteemSleutel);

    UserForm form;
    form.voornaam = "Aa";
    form.achternaam = "Bb";
    form.radionaam = "Aa Bb";
    form.level = "DJ-1";
    form.paswoord = "x";
    form.opmerking = "\n\n";
    form.adres = " \t ";
    record.AddNew();
    WriteUser(form, record, scrambler);
    record.Update();
    EXPECT_EQ(record.Fields("opmerking"), FieldValue("\n\n"));
    EXPECT_EQ(record.Fields("adres"), FieldValue("\t"));
    EXPECT_EQ(record.Fields("gsm"), FieldValue("-"));
}

} // namespace
} // namespace gb
