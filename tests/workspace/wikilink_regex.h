// The wikilink pattern as a regular expression, the reference the hand scanner is
// checked against: PCRE2 in byte mode, where "." is any byte but a line feed.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> wikilinks_by_regex(std::string_view text) {
  int err;
  PCRE2_SIZE err_at;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("\\[\\[(.*?)\\]\\]"),
                                 PCRE2_ZERO_TERMINATED, PCRE2_NEWLINE_LF, &err, &err_at, nullptr);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  std::vector<std::string> names;
  PCRE2_SIZE from = 0;
  while (from <= text.size() && pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                            text.size(), from, 0, md, nullptr) > 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    names.emplace_back(text.substr(ov[2], ov[3] - ov[2]));
    from = ov[1];  // a match is never empty: it holds "[[" and "]]"
  }
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return names;
}
