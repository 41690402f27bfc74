/*
 * Checks the user form rules that guard what gets stored. Trimmed strips blanks from typed values,
 * FirstUnexportable refuses values that the user export cannot read back, and WriteUser copies a
 * form into a new record of a freshly made users database. Each export case sets one field through
 * a member pointer on an otherwise valid form, so each case tests exactly one field.
 */
#include "components/encryptie.h"
#include "editor/user_form.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

// A typed value and the value that must be stored after trimming.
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

// One form field to overwrite, the value put in it, and the column and message that
// FirstUnexportable must report for it.
struct UnexportableCase
{
    const char* name;
    std::string UserForm::*member;
    std::string value;
    const char* column; // nullptr: the value is accepted
    std::string message;
};

void PrintTo(const UnexportableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnexportableTest : public testing::TestWithParam<UnexportableCase>
{
};

// The export cannot read back ";" or a line break anywhere but in the remark.
TEST_P(UnexportableTest, RefusesSeparatorsAndLineBreaksOutsideTheRemark)
{
    UserForm form;
    form.voornaam = "Aa";
    form.achternaam = "Bb";
    form.radionaam = "Aa Bb";
    form.level = "DJ-1";
    form.paswoord = "geheim";
    // Only the field under test changes; the others hold values that pass, so any report comes
    // from this field.
    form.*GetParam().member = GetParam().value;
    const auto found = FirstUnexportable(form);
    if (!GetParam().column) {
        // The streamed message is only evaluated when the expectation fails, that is when found
        // holds a value.
        EXPECT_FALSE(found) << found->message;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->column, GetParam().column);
    EXPECT_EQ(found->message, GetParam().message);
}

// The remark accepts both separators and line breaks, and commas and non-ASCII letters pass in any
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnexportableTest,
    testing::Values(
        UnexportableCase {"password", &UserForm::paswoord, "ge;heim", "paswoord",
                          "Paswoord mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan zo'n waarde "
                          "niet teruglezen. Alleen de opmerking mag dat."},
        UnexportableCase {"first_name", &UserForm::voornaam, ";", "voornaam",
                          "Voornaam mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan zo'n waarde "
                          "niet teruglezen. Alleen de opmerking mag dat."},
        UnexportableCase {"mobile_line_break", &UserForm::gsm, "0470\n12", "gsm",
                          "GSM mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan zo'n waarde niet "
                          "teruglezen. Alleen de opmerking mag dat."},
        UnexportableCase {"function_carriage_return", &UserForm::funktie, "dj\r", "funktie",
                          "Functie mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan zo'n waarde "
                          "niet teruglezen. Alleen de opmerking mag dat."},
        UnexportableCase {"level", &UserForm::level, "DJ;1", "level",
                          "Toegangsniveau mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan zo'n "
                          "waarde niet teruglezen. Alleen de opmerking mag dat."},
        UnexportableCase {"remark", &UserForm::opmerking, "een;twee\r\ndrie\n", nullptr, ""},
        UnexportableCase {"comma_and_accents", &UserForm::adres, "Straße 1, Liège", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteUser, ARemarkOfLineBreaksIsNoEmptyRemark)
{
    // The database is created in a temporary folder, so each run starts from a newly made
    // database.
    test::TempFolder folder;
    CreateUsersDatabase(folder.file("users.mdb"));
    RecordSource record;
    record.DatabaseName(folder.file("users.mdb"));
    record.Statement(sql::ById);
    // The source is pointed at the new database, given its statement and refreshed before AddNew
    // adds the row that WriteUser fills.
    record.Refresh();
    Encryptie scrambler;
    // WriteUser is handed this scrambler, keyed with the system key.
    scrambler.ZetSleutel(SysteemSleutel);

    UserForm form;
    form.voornaam = "Aa";
    form.achternaam = "Bb";
    form.radionaam = "Aa Bb";
    form.level = "DJ-1";
    form.paswoord = "x";
    form.opmerking = "\n\n";
    form.adres = " \t ";
    // WriteUser fills the row opened by AddNew, and Update stores it before the fields are read
    // back.
    record.AddNew();
    WriteUser(form, record, scrambler);
    record.Update();
    // A remark made only of line breaks is stored as it was and not treated as empty, while the
    // address loses only its blanks and keeps its tab.
    EXPECT_EQ(record.Fields("opmerking"), FieldValue("\n\n"));
    EXPECT_EQ(record.Fields("adres"), FieldValue("\t"));
    // A field left empty on the form is stored as -.
    EXPECT_EQ(record.Fields("gsm"), FieldValue("-"));
}

} // namespace
} // namespace gb
