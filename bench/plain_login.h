#pragma once

// The plain work of a login check that the login benchmarks put beside the library: what code written for one
// purpose does once it has the user's row.
#include "components/encryptie.h"
#include "levels/rights.h"
#include "login/login_check.h"

#include <algorithm>
#include <array>
#include <sodium.h>
#include <string>
#include <string_view>
#include <strings.h>

namespace gb::bench {

// The plain work of a check once the row is read: the password unscrambled and compared in constant time (both
// hashed, the hashes compared), the level's place among the known ones, and the hour's bit of Monday.
struct PlainRow
{
    bool found = false;
    std::string paswoord;
    std::string level;
    std::string day;
};

inline int PlainLevel(const std::string& level)
{
    static constexpr std::array<const char*, 4> Known = {"DJ-1", "DJ-2", "DJ-3", "BOSS"};
    for (std::size_t i = 0; i < Known.size(); ++i) {
        if (::strcasecmp(level.c_str(), Known[i]) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

inline bool PlainPasswordAndHour(const PlainRow& row, const std::string& password, int hour)
{
    std::string plain = gb::SysteemEncryptie().Ontsleutel(row.paswoord);
    std::array<unsigned char, crypto_generichash_BYTES> a {};
    std::array<unsigned char, crypto_generichash_BYTES> b {};
    crypto_generichash(a.data(), a.size(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nullptr,
                       0);
    crypto_generichash(b.data(), b.size(), reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       nullptr, 0);
    const bool same = (plain.size() == password.size()) & (sodium_memcmp(a.data(), b.data(), a.size()) == 0);
    sodium_memzero(plain.data(), plain.size());
    return same && row.day.size() == 24 && row.day[static_cast<std::size_t>(hour)] == '1';
}

// The rights of a level read from the unscrambled rights text in one pass: the level's section, key=value lines.
inline std::array<int, gb::login::RightCount> PlainRights(const std::string& text, int level)
{
    std::array<int, gb::login::RightCount> rights {};
    bool inSection = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.starts_with('[')) {
            inSection = line.substr(1, line.find(']') - 1) == gb::Levels[static_cast<std::size_t>(level)].section;
            continue;
        }
        const auto eq = line.find('=');
        if (!inSection || eq == std::string_view::npos) {
            continue;
        }
        for (int right = 0; right < gb::login::RightCount; ++right) {
            if (line.substr(0, eq) == gb::login::RightName(right)) {
                rights[static_cast<std::size_t>(right)] = line[eq + 1] - '0';
            }
        }
    }
    return rights;
}

} // namespace gb::bench
