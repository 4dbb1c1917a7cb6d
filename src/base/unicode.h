// Unicode text helpers shared by every module, on ICU: full lower-casing, trimming of
// white space and the letter-or-digit test. Inputs are valid UTF-8 (callers validate first).
#pragma once

#include <string>
#include <string_view>

namespace vellora::base {

// Full Unicode lower-casing, independent of any language (so "İ" gives "i̇" and a
// final "Σ" gives "ς"). ASCII text takes a fast path with the same answer.
std::string to_lower(std::string_view utf8);

// `utf8` without the characters of the Unicode White_Space property at both ends.
std::string_view trim_white_space(std::string_view utf8);

// Number of Unicode scalar values in valid UTF-8 text.
size_t count_scalars(std::string_view utf8);

// The first `n` scalar values of valid UTF-8 text (all of it when shorter).
std::string_view first_scalars(std::string_view utf8, size_t n);

// Whether the character just before (`before`) or at byte `pos` of valid UTF-8 text
// is a letter or digit of any script; false at the ends.
bool is_alnum_at(std::string_view utf8, size_t pos, bool before);

}  // namespace vellora::base
