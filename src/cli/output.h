#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gb::cli {

// The granted hours of a day string (24 characters "0"/"1", the first for 00:00) as runs of whole hours, the
// end hour not included: "08-12, 14-18"; "hele dag" for all 24 and "geen" for none.
std::string DayHours(std::string_view day);

// A text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// A CSV field: quoted (with doubled quotes) when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

// The number of characters of a UTF-8 text, for lining up columns.
std::size_t DisplayWidth(std::string_view text);

} // namespace gb::cli
