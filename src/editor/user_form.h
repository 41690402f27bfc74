#pragma once

#include "editor/schedule.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gb {

class Encryptie;
class RecordSource;

// What the operator typed in the user editor, as it stands in the boxes. The password is wiped when the form
// goes.
struct UserForm
{
    ~UserForm();

    std::string voornaam;
    std::string achternaam;
    std::string radionaam;
    std::string adres;
    std::string postcode;
    std::string gemeente;
    std::string tel;
    std::string gsm;
    std::string email;
    std::string funktie;
    std::string opmerking;
    std::string level;
    std::string paswoord;
    HourGrid hours {};
};

// The texts of the form and the columns that store them, in the order of the export. An optional text that is
// empty is stored as "-".
struct UserTextField
{
    const char* column;
    std::string UserForm::*member;
    bool required;
};

inline constexpr std::array<UserTextField, 12> UserTextFields = {{
    {"voornaam", &UserForm::voornaam, true},
    {"achternaam", &UserForm::achternaam, true},
    {"radionaam", &UserForm::radionaam, true},
    {"adres", &UserForm::adres, false},
    {"postcode", &UserForm::postcode, false},
    {"gemeente", &UserForm::gemeente, false},
    {"tel", &UserForm::tel, false},
    {"gsm", &UserForm::gsm, false},
    {"email", &UserForm::email, false},
    {"funktie", &UserForm::funktie, false},
    {"opmerking", &UserForm::opmerking, false},
    {"level", &UserForm::level, true},
}};

// The boxes a failed check sends the operator back to.
enum class FormField
{
    Voornaam,
    Achternaam,
    Radionaam,
    Level,
    Paswoord
};

struct MissingValue
{
    const char* message;
    FormField field;
};

// `text` without leading and trailing blanks (spaces; tabs and line breaks are kept as typed).
std::string Trimmed(std::string_view text);
std::string_view TrimmedView(std::string_view text);

// The first of the five required values that is empty after trimming, in the order the editor checks them.
std::optional<MissingValue> FirstMissing(const UserForm& form);

// A value that the export of the users could not read back: ";" or a line break in a text other than the remark
// (the password included), where the export's format has no way to tell it from the end of a field or of a user.
struct UnexportableValue
{
    std::string message;
    const char* column;
};

// The first such value of the form, in the order of the export.
std::optional<UnexportableValue> FirstUnexportable(const UserForm& form);

// The columns a save writes: voornaam to zo, in the order of UserColumns.
inline constexpr std::size_t SavedColumnCount = 20;
inline constexpr std::size_t PasswordColumn = 11;

// The values a save stores for a form, column by column as above: trimmed texts, "-" for an empty optional box,
// the trimmed password (still plain), and the seven day strings of the grid. Wipes the password when it goes.
struct SavedValues
{
    explicit SavedValues(const UserForm& form);
    ~SavedValues();
    SavedValues(const SavedValues&) = delete;
    SavedValues& operator=(const SavedValues&) = delete;

    std::array<std::string, SavedColumnCount> values;
};

// Writes the form into the pending row of `record` (after AddNew or Edit): the saved values of the form, with
// the password scrambled by `scrambler`.
void WriteUser(const UserForm& form, RecordSource& record, const Encryptie& scrambler);

// The stored values of the current row of `record` as the editor shows them: texts as stored (Null as empty), the
// hours as the grid loads them. The password is left empty: it is stored scrambled.
UserForm ReadUser(const RecordSource& record);

// The radio name made from the names: trimmed first name, one blank, trimmed last name.
std::string RadioNameFrom(std::string_view voornaam, std::string_view achternaam);

} // namespace gb
