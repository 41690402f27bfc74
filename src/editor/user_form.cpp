/*
 * Turns the editor's form into stored column values and back, and checks it before a save.
 * ReadUser fills the texts and the hour grid from the current row, and FirstMissing and
 * FirstUnexportable reject a form. SavedValues trims the texts, puts "-" in empty optional columns
 * and adds the day strings. WriteUser writes those values with only the password column scrambled.
 * The destructors of both UserForm and SavedValues wipe the plain password from memory.
 */
#include "user_form.h"

#include "components/encryptie.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <algorithm>
#include <sodium.h>
#include <utility>

namespace gb {

UserForm::~UserForm()
{
    sodium_memzero(paswoord.data(), paswoord.size());
}

std::string_view TrimmedView(std::string_view text)
{
    constexpr char Blank = ' ';
    // Only spaces count as blanks: "  ab " gives "ab", and a text of blanks only, or an empty one,
    // gives an empty view.
    const auto first = text.find_first_not_of(Blank);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Blank) - first + 1);
}

std::string Trimmed(std::string_view text)
{
    return std::string(TrimmedView(text));
}

std::optional<MissingValue> FirstMissing(const UserForm& form)
{
    // Pointers keep the values in place, and the order decides which box the operator is sent back
    // to first.
    const std::array<std::pair<const std::string*, MissingValue>, 5> checks = {{
        {&form.voornaam, {"Voornaam moet ingevuld worden", FormField::Voornaam}},
        {&form.achternaam, {"Achternaam moet ingevuld worden", FormField::Achternaam}},
        {&form.radionaam, {"Radionaam moet ingevuld worden", FormField::Radionaam}},
        {&form.level, {"Kies een toegangsniveau", FormField::Level}},
        {&form.paswoord, {"Paswoord moet ingevuld worden", FormField::Paswoord}},
    }};
    for (const auto& [value, missing] : checks) {
        if (TrimmedView(*value).empty()) { // no copy of the password
            return missing;
        }
    }
    return std::nullopt;
}

std::optional<UnexportableValue> FirstUnexportable(const UserForm& form)
{
    constexpr std::array<std::pair<const char*, const char*>, 12> labels = {{
        {"voornaam", "Voornaam"},
        {"achternaam", "Achternaam"},
        {"radionaam", "Radionaam"},
        {"adres", "Adres"},
        {"postcode", "Postcode"},
        {"gemeente", "Gemeente"},
        {"tel", "Telefoon"},
        {"gsm", "GSM"},
        {"email", "E-mail"},
        {"funktie", "Functie"},
        {"paswoord", "Paswoord"},
        {"level", "Toegangsniveau"},
    }};
    for (const auto& [column, label] : labels) {
        const std::string_view name(column);
        // Every column in the list except the password must be in UserTextFields, because the find
        // result is dereferenced; the remark is not listed, so it may hold ";" and line breaks.
        const std::string& value = name == "paswoord"
            ? form.paswoord
            : form.*std::ranges::find(UserTextFields, name, &UserTextField::column)->member;
        if (value.find_first_of(";\r\n") != std::string::npos) {
            return UnexportableValue {std::string(label)
                                          + " mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan "
                                            "zo'n waarde niet teruglezen. Alleen de opmerking mag dat.",
                                      column};
        }
    }
    return std::nullopt;
}

UserForm ReadUser(const RecordSource& record)
{
    UserForm form;
    for (const UserTextField& field : UserTextFields) {
        // Null reads as empty. The password is not in UserTextFields, so it stays empty.
        form.*field.member = record.Fields(field.column).value_or("");
    }
    form.hours = GridFromDays(LoadDays(record));
    return form;
}

SavedValues::SavedValues(const UserForm& form)
{
    for (const UserTextField& field : UserTextFields) {
        const auto column = static_cast<std::size_t>(std::find(UserColumns.begin(), UserColumns.end(), field.column)
                                                     - UserColumns.begin());
        values[column] = Trimmed(form.*field.member);
        // The check follows trimming, so an optional box holding only spaces also stores "-".
        if (!field.required && values[column].empty()) {
            values[column] = "-";
        }
    }
    values[PasswordColumn].assign(TrimmedView(form.paswoord)); // no temporary copy of the password
    DayStrings days = UurNaarString(form.hours);
    for (int day = 0; day < Days; ++day) {
        // The day strings fill the seven columns that start two past the password column, 13 to
        // 19.
        values[PasswordColumn + 2 + day] = std::move(days[day]);
    }
}

SavedValues::~SavedValues()
{
    std::string& password = values[PasswordColumn];
    // Wipes the whole capacity, not just the trimmed length.
    sodium_memzero(password.data(), password.capacity());
}

void WriteUser(const UserForm& form, RecordSource& record, const Encryptie& scrambler)
{
    const SavedValues saved(form);
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        const std::string name(UserColumns[column]);
        if (column == PasswordColumn) {
            // Only this column goes through Versleutel; every other value is written as
            // SavedValues holds it.
            record.Fields(name, scrambler.Versleutel(saved.values[column]));
        } else {
            record.Fields(name, saved.values[column]);
        }
    }
}

std::string RadioNameFrom(std::string_view voornaam, std::string_view achternaam)
{
    // " An " and "Bo " give "An Bo"; two empty names give a single blank.
    return Trimmed(voornaam) + " " + Trimmed(achternaam);
}

} // namespace gb
