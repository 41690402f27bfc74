#pragma once

#include <string>
#include <string_view>

namespace gb {

// The text as the list's search compares it: letters in lower case, accents kept as typed. Folds the letters of
// ASCII, Latin-1 and Latin Extended-A (the letters of the names a station's operator meets); every other
// character, and UTF-8 that is not valid, stays as it is.
std::string FoldCase(std::string_view utf8);

// True when `folded` (already folded) occurs in `text` without regard to case. An empty `folded` occurs in
// every text.
bool ContainsFolded(std::string_view text, std::string_view folded);

} // namespace gb
