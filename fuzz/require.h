#pragma once

#include <cstdlib>

namespace gb::fuzz {

// A property of the code under fuzzing: when it does not hold, the run stops and the fuzzer keeps the input.
inline void Require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

} // namespace gb::fuzz
