// parse_markdown on arbitrary bytes: it must answer, with valid UTF-8, for any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "markdown/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out = vellora::markdown::parse_markdown(in);
  if (!vellora::base::is_valid_utf8(out)) std::abort();
  if (in.empty() && !out.empty()) std::abort();
  return 0;
}
