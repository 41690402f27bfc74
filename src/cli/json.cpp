/*
 * Builds JSON text by appending to one string: each JsonObject setter writes its key through Key
 * and then its value. JsonLines hands out the separator to write before each closed object, so
 * callers can stream an array element by element.
 */
#include "json.h"

#include "output.h"

namespace gb::cli {

void JsonObject::Key(std::string_view key)
{
    // The text starts as "{", so a size above one means a field is already written and this key
    // needs a comma before it.
    if (m_text.size() > 1) {
        m_text += ',';
    }
    m_text += JsonString(key);
    m_text += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value)
{
    Key(key);
    m_text += JsonString(value);
    return *this;
}

JsonObject& JsonObject::TextOrNull(std::string_view key, const std::optional<std::string_view>& value)
{
    if (value) {
        return Text(key, *value);
    }
    Key(key);
    m_text += "null";
    return *this;
}

JsonObject& JsonObject::Number(std::string_view key, std::int64_t value)
{
    Key(key);
    m_text += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Flag(std::string_view key, bool value)
{
    Key(key);
    m_text += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Json(std::string_view key, std::string_view json)
{
    Key(key);
    m_text += json;
    return *this;
}

std::string JsonLines::Next(const JsonObject& element)
{
    std::string text = m_first ? "[\n" : ",\n";
    m_first = false;
    return text + element.Close();
}

} // namespace gb::cli
