/*
 * Gives SQLite's NOCASE collation an order for names that ignores case and sorts accented Latin
 * letters as their base letter. CompareNames walks both strings one character at a time. It
 * compares ASCII bytes directly, after lower-casing them only when they differ. Any other
 * character is decoded from UTF-8 by NextFolded and mapped through Fold's two tables of base
 * letters. A shorter string that matches the start of a longer one sorts first.
 */
#include "name_collation.h"

#include <array>
#include <sqlite3.h>

namespace gb {
namespace {

// Base letters of U+00C0 to U+017F; '*' keeps the character as it is.
constexpr std::string_view Latin1Bases = "aaaaaaaceeeeiiiidnooooo*ouuuuy*saaaaaaaceeeeiiiidnooooo*ouuuuy*y";
// One byte for each code point from U+0100 to U+017F, indexed by the code point minus 0x100, with
// the same meaning as Latin1Bases. The static_asserts below check that each table is exactly as
// long as its range.
constexpr std::string_view ExtendedABases
    = "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnn"
      "oooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(Latin1Bases.size() == 0x100 - 0xC0);
static_assert(ExtendedABases.size() == 0x180 - 0x100);

char32_t Fold(char32_t c)
{
    // Only code points from U+00C0 to U+017F are folded, and everything else is returned
    // unchanged. A folded letter becomes a lower-case ASCII letter, so it compares equal to the
    // same letter typed plainly.
    if (c >= 0xC0 && c < 0x180) {
        const char base = c < 0x100 ? Latin1Bases[c - 0xC0] : ExtendedABases[c - 0x100];
        return base == '*' ? c : static_cast<char32_t>(base);
    }
    return c;
}

// The next character of `text` from `pos`, folded; malformed UTF-8 is taken byte by byte.
char32_t NextFolded(std::string_view text, size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead;
    }
    // The lead byte gives the length of the sequence: 0xF0 and up starts 4 bytes, 0xE0 starts 3,
    // and 0xC0 starts 2. A byte from 0x80 to 0xBF cannot start a sequence.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // A sequence that would run past the end of the text is malformed, so only its lead byte is
    // taken, as a character of its own.
    if (extra == 0 || pos + extra >= text.size()) {
        ++pos;
        return lead;
    }
    // Keeps the payload bits of the lead byte and appends 6 bits from each continuation byte. For
    // example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which Fold looks up at index 0x29
    // of Latin1Bases.
    char32_t c = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // `pos` moves past the whole sequence only when every continuation byte was valid. On a bad
    // one, only the lead byte is consumed, and the next call starts at the byte after it.
    pos += extra + 1;
    return Fold(c);
}

// The callback that SQLite calls with both values' bytes and lengths. The context pointer is not
// used.
int Collate(void*, int sizeA, const void* a, int sizeB, const void* b)
{
    return CompareNames(std::string_view(static_cast<const char*>(a), sizeA),
                        std::string_view(static_cast<const char*>(b), sizeB));
}

} // namespace

int CompareNames(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[j]);
        // OR-ing the two bytes tests that both are below 0x80 in one comparison. Each ASCII byte
        // is one whole character, so i and j advance together.
        if ((x | y) < 0x80) {
            // Both plain ASCII: the common case, kept cheap since a sort calls this millions of times.
            if (x != y) {
                x = x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x;
                y = y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y;
                if (x != y) {
                    return x < y ? -1 : 1;
                }
            }
            ++i;
            ++j;
            continue;
        }
        // Each side advances by the length of its own character, so i and j can part when the two
        // names use different byte lengths.
        const char32_t foldedX = NextFolded(a, i);
        const char32_t foldedY = NextFolded(b, j);
        if (foldedX != foldedY) {
            return foldedX < foldedY ? -1 : 1;
        }
    }
    // Every compared character was equal, so the name with characters left over sorts after the
    // other. Two names that both end here are equal.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

void RegisterNameCollation(sqlite3* db)
{
    // Registering with the name NOCASE replaces SQLite's own NOCASE on this connection only.
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, &Collate);
}

} // namespace gb
