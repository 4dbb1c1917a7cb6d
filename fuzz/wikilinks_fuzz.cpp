// The wikilink scanner finds exactly the matches of its regular expression.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/workspace/wikilink_regex.h"
#include "workspace/note_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> got;
  vellora::workspace::for_each_wikilink(text, [&](std::string_view n) { got.emplace_back(n); });
  if (got != wikilinks_by_regex(text)) std::abort();
  return 0;
}
