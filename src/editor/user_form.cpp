#include "user_form.h"

#include "components/encryptie.h"
#include "users/record_source.h"

#include <array>
#include <sodium.h>
#include <utility>

namespace gb {

UserForm::~UserForm()
{
    sodium_memzero(paswoord.data(), paswoord.size());
}

std::string Trimmed(std::string_view text)
{
    constexpr char Blank = ' ';
    const auto first = text.find_first_not_of(Blank);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(Blank) - first + 1));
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
        if (Trimmed(*value).empty()) {
            return missing;
        }
    }
    return std::nullopt;
}

UserForm ReadUser(const RecordSource& record)
{
    UserForm form;
    for (const UserTextField& field : UserTextFields) {
        form.*field.member = record.Fields(field.column).value_or("");
    }
    form.hours = GridFromDays(LoadDays(record));
    return form;
}

void WriteUser(const UserForm& form, RecordSource& record, const Encryptie& scrambler)
{
    for (const UserTextField& field : UserTextFields) {
        const std::string text = Trimmed(form.*field.member);
        record.Fields(field.column, text.empty() && !field.required ? "-" : text);
    }
    std::string password = Trimmed(form.paswoord);
    record.Fields("paswoord", scrambler.Versleutel(password));
    sodium_memzero(password.data(), password.size());
    const DayStrings days = UurNaarString(form.hours);
    for (int day = 0; day < Days; ++day) {
        record.Fields(DayFieldsSave[day], days[day]);
    }
}

std::string RadioNameFrom(std::string_view voornaam, std::string_view achternaam)
{
    return Trimmed(voornaam) + " " + Trimmed(achternaam);
}

} // namespace gb
