// The strict Base64 decoder on arbitrary bytes: no crash, and every accepted text
// is exactly the canonical encoding of what it decoded to.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workspace/base64.h"

namespace {

std::string encode(const std::string& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[i + 1])) << 8;
    if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? a[v & 63] : '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = vellora::workspace::decode_base64(text);
  if (r.ok() && encode(*r) != text) std::abort();
  if (!r.ok() && r.error().empty()) std::abort();
  // The encoding of the raw bytes always decodes back to them.
  std::string raw(text);
  auto back = vellora::workspace::decode_base64(encode(raw));
  if (!back.ok() || *back != raw) std::abort();
  return 0;
}
