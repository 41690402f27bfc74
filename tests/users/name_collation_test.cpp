/*
 * Checks CompareNames against a table of name pairs, each run in both orders so the result must
 * also flip sign when the arguments swap. The cases cover letter case, names whose first letter is
 * accented or otherwise non-ASCII, one name being a prefix of the other, empty names, and raw high
 * bytes that do not form whole characters.
 */
#include "users/name_collation.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

struct CompareCase
{
    const char* a;
    const char* b;
    // The exact result of CompareNames(a, b); the test compares with EXPECT_EQ, so the function
    // must return exactly -1, 0 or 1 rather than any negative or positive number.
    int expected;
};

class CompareNamesTest : public testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareNamesTest, OrdersLikeAnOperatorExpects)
{
    const auto& c = GetParam();
    EXPECT_EQ(CompareNames(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Negating the expected value covers the swapped pair without a second table entry; 0 stays 0,
    // so equal names must also compare equal the other way round.
    EXPECT_EQ(CompareNames(c.b, c.a), -c.expected) << "not antisymmetric";
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareNamesTest,
                         testing::Values(CompareCase {"abc", "ABC", 0}, CompareCase {"Abc", "abd", -1},
                                         CompareCase {"Émile", "Emile", 0}, CompareCase {"Émile", "Zeeman", -1},
                                         CompareCase {"élise", "Frank", -1}, CompareCase {"Ødegaard", "Peeters", -1},
                                         CompareCase {"Łukasz", "Maes", -1}, CompareCase {"ab", "abc", -1},
                                         CompareCase {"", "a", -1}, CompareCase {"", "", 0},
                                         CompareCase {"a\xff", "a\xfe", 1}, CompareCase {"a\xc3", "a", 1}));

} // namespace
} // namespace gb
