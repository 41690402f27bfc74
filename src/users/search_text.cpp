#include "search_text.h"

namespace gb {
namespace {

// The lower-case partner of a code point of Latin-1 or Latin Extended-A, or the code point itself.
char32_t Lower(char32_t c)
{
    if (c >= U'A' && c <= U'Z') {
        return c + 32;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 32;
    }
    // Latin Extended-A pairs its capitals and small letters: capitals on even code points, then, from U+0139 to
    // U+0148 and from U+0179 to U+017E, on odd ones.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c % 2 == 0 ? c + 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return c % 2 == 1 ? c + 1 : c;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    return c;
}

void Append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void FoldInto(std::string& out, std::string_view utf8)
{
    out.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            continue;
        }
        // Only two-byte sequences up to U+017F can change; they start with C3, C4 or C5.
        if (byte >= 0xC3 && byte <= 0xC5 && i + 1 < utf8.size()
            && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const char32_t c = ((byte & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            Append(out, Lower(c));
            ++i;
            continue;
        }
        out += static_cast<char>(byte);
    }
}

} // namespace

std::string FoldCase(std::string_view utf8)
{
    std::string out;
    FoldInto(out, utf8);
    return out;
}

bool ContainsFolded(std::string_view text, std::string_view folded)
{
    if (folded.empty()) {
        return true;
    }
    if (text.size() < folded.size()) {
        return false;
    }
    // One buffer a thread, as the search folds every row of the table.
    thread_local std::string buffer;
    FoldInto(buffer, text);
    return buffer.find(folded) != std::string::npos;
}

} // namespace gb
