#include "user_form.h"

#include "components/encryptie.h"
#include "users/record_source.h"
#include "users/schema.h"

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

SavedValues::SavedValues(const UserForm& form)
{
    const std::array<const std::string*, PasswordColumn> texts
        = {&form.voornaam, &form.achternaam, &form.radionaam, &form.adres,   &form.postcode, &form.gemeente,
           &form.tel,      &form.gsm,        &form.email,     &form.funktie, &form.opmerking};
    // The names are required; the other texts are optional and never stored empty.
    constexpr std::size_t FirstOptional = 3;
    for (std::size_t column = 0; column < texts.size(); ++column) {
        values[column] = Trimmed(*texts[column]);
        if (column >= FirstOptional && values[column].empty()) {
            values[column] = "-";
        }
    }
    values[PasswordColumn].assign(TrimmedView(form.paswoord)); // no temporary copy of the password
    values[PasswordColumn + 1] = Trimmed(form.level);
    DayStrings days = UurNaarString(form.hours);
    for (int day = 0; day < Days; ++day) {
        values[PasswordColumn + 2 + day] = std::move(days[day]);
    }
}

SavedValues::~SavedValues()
{
    std::string& password = values[PasswordColumn];
    sodium_memzero(password.data(), password.capacity());
}

void WriteUser(const UserForm& form, RecordSource& record, const Encryptie& scrambler)
{
    const SavedValues saved(form);
    for (std::size_t column = 0; column < SavedColumnCount; ++column) {
        const std::string name(UserColumns[column]);
        if (column == PasswordColumn) {
            record.Fields(name, scrambler.Versleutel(saved.values[column]));
        } else {
            record.Fields(name, saved.values[column]);
        }
    }
}

std::string RadioNameFrom(std::string_view voornaam, std::string_view achternaam)
{
    return Trimmed(voornaam) + " " + Trimmed(achternaam);
}

} // namespace gb
