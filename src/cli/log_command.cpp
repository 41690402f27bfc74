/*
 * Turns a log request into a filter, reads the matching changes of the users database, and prints
 * them as an aligned table, as CSV with "\r\n" row ends, or as a JSON array. The checks on the
 * request run first and throw UsageError, so a bad format or date fails before the database is
 * read.
 */
#include "log_command.h"

#include "arguments.h"
#include "output.h"
#include "users/change_log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ostream>
#include <vector>

namespace gb::cli {
namespace {

// Checks the shape JJJJ-MM-DD with digits in the eight number places, then the ranges month 1 to
// 12 and day 1 to 31; for example "2026-13-01" fails on its month.
bool IsDate(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    // Both substrings are two digits by the loop above, so stoi cannot throw here.
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// With a user id the cell is the id and the radio name, so id 12 with radio name R gives "12 R";
// without one it is "niveau " followed by the level.
std::string Who(const LoggedChange& change)
{
    if (change.userId) {
        return std::to_string(*change.userId) + " " + change.radionaam;
    }
    return "niveau " + change.level;
}

std::string JsonValue(const std::optional<std::string>& value)
{
    return value ? JsonString(*value) : "null";
}

// All rows are built first so that each column's width is the widest of its header and cells,
// counted in characters by DisplayWidth rather than in bytes.
void Table(const std::vector<LoggedChange>& changes, std::ostream& out)
{
    const std::array<const char*, 6> headers = {"Tijdstip", "Wie", "Programma", "Gebruiker", "Actie", "Wijziging"};
    std::vector<std::array<std::string, 6>> rows;
    for (const LoggedChange& change : changes) {
        std::string columns = DescribeColumns(change.columns);
        // A line break inside the description would split a table row, so each one becomes a space
        // here; CSV and JSON keep them, quoted or escaped.
        std::replace_if(
            columns.begin(), columns.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        rows.push_back(
            {change.when, change.login + "@" + change.host, change.program, Who(change), change.action, columns});
    }
    std::array<std::size_t, 6> widths {};
    for (std::size_t k = 0; k < headers.size(); ++k) {
        widths[k] = DisplayWidth(headers[k]);
        for (const auto& row : rows) {
            widths[k] = std::max(widths[k], DisplayWidth(row[k]));
        }
    }
    // line takes a function from column index to cell text, so the header and every data row share
    // one padding loop, and the last column gets no padding.
    auto line = [&](auto cell) {
        std::string text;
        for (std::size_t k = 0; k < headers.size(); ++k) {
            const std::string value = cell(k);
            text += value;
            if (k + 1 < headers.size()) {
                // widths[k] is at least the width of every cell in its column, so this never
                // underflows; a width of 9 and a value of 5 characters give 4 + 2 = 6 spaces.
                text += std::string(widths[k] - DisplayWidth(value) + 2, ' ');
            }
        }
        out << text << "\n";
    };
    line([&](std::size_t k) { return std::string(headers[k]); });
    for (const auto& row : rows) {
        line([&](std::size_t k) { return row[k]; });
    }
}

void Csv(const std::vector<LoggedChange>& changes, std::ostream& out)
{
    out << "nummer,tijdstip,wie,computer,programma,gebruiker_id,radionaam,niveau,actie,wijziging\r\n";
    for (const LoggedChange& change : changes) {
        // A change without a user id leaves gebruiker_id empty, and text fields go through
        // CsvField, so a comma or quote stays inside its field.
        out << change.number << "," << CsvField(change.when) << "," << CsvField(change.login) << ","
            << CsvField(change.host) << "," << CsvField(change.program) << ","
            << (change.userId ? std::to_string(*change.userId) : "") << "," << CsvField(change.radionaam) << ","
            << CsvField(change.level) << "," << CsvField(change.action) << ","
            << CsvField(DescribeColumns(change.columns)) << "\r\n";
    }
}

// Writes the same layout as JsonLines, by hand: "[", then each object after "\n" or ",\n", then
// "\n]\n", or "[]\n" when there are no changes.
void Json(const std::vector<LoggedChange>& changes, std::ostream& out)
{
    out << "[";
    bool first = true;
    for (const LoggedChange& change : changes) {
        std::string line = first ? "\n{" : ",\n{";
        first = false;
        line += "\"nummer\":" + std::to_string(change.number);
        line += ",\"tijdstip\":" + JsonString(change.when);
        line += ",\"wie\":" + JsonString(change.login);
        line += ",\"computer\":" + JsonString(change.host);
        line += ",\"programma\":" + JsonString(change.program);
        line += ",\"gebruiker_id\":" + (change.userId ? std::to_string(*change.userId) : std::string("null"));
        // radionaam is null whenever userId is missing, whatever its text; niveau is null only
        // when the level is empty.
        line += ",\"radionaam\":" + (change.userId ? JsonString(change.radionaam) : std::string("null"));
        line += ",\"niveau\":" + (change.level.empty() ? std::string("null") : JsonString(change.level));
        line += ",\"actie\":" + JsonString(change.action);
        // Each changed column becomes an object with kolom, oud and nieuw, and a missing old or
        // new value is written as null through JsonValue.
        line += ",\"kolommen\":[";
        for (std::size_t i = 0; i < change.columns.size(); ++i) {
            const ColumnChange& column = change.columns[i];
            line += (i ? ",{" : "{") + std::string("\"kolom\":") + JsonString(column.column)
                + ",\"oud\":" + JsonValue(column.old) + ",\"nieuw\":" + JsonValue(column.now) + "}";
        }
        line += "]}";
        out << line;
    }
    out << (first ? "]\n" : "\n]\n");
}

} // namespace

void WriteChangeLog(const std::string& databaseFile, const LogRequest& request, std::ostream& out)
{
    if (request.format != "table" && request.format != "csv" && request.format != "json") {
        throw UsageError("Onbekend formaat \"" + request.format + "\": gebruik table, csv of json.");
    }
    ChangeFilter filter;
    // When WholeNumber reads the user as a number, the filter is by id; any other text filters by
    // radio name.
    if (request.user) {
        if (const auto id = WholeNumber(*request.user)) {
            filter.userId = *id;
        } else {
            filter.radionaam = *request.user;
        }
    }
    if (request.since) {
        if (!IsDate(*request.since)) {
            throw UsageError("Verwacht een datum als JJJJ-MM-DD, bijvoorbeeld 2026-12-01, niet \"" + *request.since
                             + "\".");
        }
        filter.since = *request.since;
    }
    // Order and selection are those of ReadChangeLog with the filter as built above.
    const std::vector<LoggedChange> changes = ReadChangeLog(databaseFile, filter);
    if (request.format == "csv") {
        Csv(changes, out);
    } else if (request.format == "json") {
        Json(changes, out);
    } else {
        // Any other format is table, since only the three known names get past the check at the
        // top.
        Table(changes, out);
    }
}

} // namespace gb::cli
