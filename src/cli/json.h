#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gb::cli {

// One JSON object, written field by field in the order given: {"naam":"waarde","aantal":3}. Keys and texts are
// escaped as JsonString does; a missing value is null. Qt-free, for every command with --format json.
class JsonObject
{
public:
    JsonObject& Text(std::string_view key, std::string_view value);
    JsonObject& TextOrNull(std::string_view key, const std::optional<std::string_view>& value);
    JsonObject& Number(std::string_view key, std::int64_t value);
    JsonObject& Flag(std::string_view key, bool value);
    // A value that is JSON already: a nested object or array.
    JsonObject& Json(std::string_view key, std::string_view json);

    // The object, braces included.
    std::string Close() const { return m_text + "}"; }

private:
    void Key(std::string_view key);

    std::string m_text = "{";
};

// A JSON array of objects written as they come, one per line, so that a long list needs no memory for itself:
// "[", then "\n{...}" joined by ",", then "\n]\n" ("[]\n" when empty).
class JsonLines
{
public:
    // The text to write before the next element.
    std::string Next(const JsonObject& element);
    // The text that closes the array.
    std::string End() const { return m_first ? "[]\n" : "\n]\n"; }

private:
    bool m_first = true;
};

} // namespace gb::cli
