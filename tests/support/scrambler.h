#pragma once

#include "components/encryptie.h"

namespace gb::test {

// A scrambler keyed with the one system key, as every window keys its own.
inline Encryptie& Scrambler()
{
    static Encryptie scrambler;
    static const bool keyed = [] {
        scrambler.ZetSleutel(SysteemSleutel);
        return true;
    }();
    static_cast<void>(keyed);
    return scrambler;
}

} // namespace gb::test
