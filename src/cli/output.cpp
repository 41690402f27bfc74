/*
 * Text helpers shared by the command outputs: hour runs of a day string, JSON string escaping, CSV
 * quoting, and a character count of UTF-8 text for lining up columns.
 */
#include "output.h"

#include <algorithm>
#include <cstdio>

namespace gb::cli {

std::string DayHours(std::string_view day)
{
    std::string runs;
    std::size_t granted = 0;
    // A run starts at a '1' and ends before the first hour that is not '1';
    // "000000001111000011110000" gives "08-12, 16-20".
    for (std::size_t hour = 0; hour < day.size(); ++hour) {
        if (day[hour] != '1') {
            continue;
        }
        std::size_t end = hour;
        while (end < day.size() && day[end] == '1') {
            ++end;
        }
        char run[48];
        std::snprintf(run, sizeof run, "%02zu-%02zu", hour, end);
        runs += (runs.empty() ? "" : ", ") + std::string(run);
        granted += end - hour;
        // Setting hour to end skips the run, and the loop's ++ then also skips day[end], which is
        // either not '1' or past the end.
        hour = end;
    }
    if (granted == 0) {
        return "geen";
    }
    // "hele dag" needs exactly 24 granted hours in a 24-character string; otherwise the runs are
    // listed.
    return granted == 24 && day.size() == 24 ? "hele dag" : runs;
}

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    json += escaped;
                } else {
                    json += c;
                }
        }
    }
    return json + "\"";
}

std::string CsvField(std::string_view text)
{
    const bool plain
        = std::none_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (plain) {
        return std::string(text);
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + "\"";
}

std::size_t DisplayWidth(std::string_view text)
{
    std::size_t width = 0;
    for (const char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", which is two
        // bytes, counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

} // namespace gb::cli
