#pragma once

#include <cstddef>
#include <memory>
#include <sodium.h>
#include <string>

namespace gb {

// An allocator that wipes the memory it gives back, for buffers of plain passwords: a string that grows leaves
// no copy of its old content behind in freed memory.
template<typename T> struct WipingAllocator
{
    using value_type = T;

    WipingAllocator() = default;
    template<typename U> WipingAllocator(const WipingAllocator<U>&) noexcept { }

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        sodium_memzero(pointer, count * sizeof(T));
        std::allocator<T>().deallocate(pointer, count);
    }

    template<typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// Text that holds plain passwords: wiped whenever its memory is given back.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

} // namespace gb
