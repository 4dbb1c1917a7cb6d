#include "workspace/base64.h"

#include <array>
#include <cstdint>

namespace vellora::workspace {
namespace {

constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

Error invalid_symbol(size_t offset, uint8_t byte) {
  return make_error("Invalid symbol " + std::to_string(byte) + ", offset " +
                    std::to_string(offset) + ".");
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const size_t len = text.size();
  const size_t rem = len % 4;
  // A lone trailing byte that is no symbol (a line break, say) is named first.
  if (rem == 1 && in[len - 1] != '=' && kTable[in[len - 1]] == kInvalid)
    return invalid_symbol(len - 1, in[len - 1]);
  // Every group but the last is decoded whole; the last may carry padding.
  const size_t body = len - rem - (rem == 0 && len >= 4 ? 4 : 0);
  std::string out;
  out.reserve(len / 4 * 3 + 3);
  for (size_t g = 0; g < body; g += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint8_t m = kTable[in[g + k]];
      if (m == kInvalid) return invalid_symbol(g + k, in[g + k]);
      v = (v << 6) | m;
    }
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }

  uint8_t morsels[4] = {0, 0, 0, 0};
  size_t count = 0, padding = 0, first_pad = 0;
  uint8_t last_symbol = 0;
  for (size_t k = body; k < len; ++k) {
    const uint8_t b = in[k];
    if (b == '=') {
      // Padding stands only after two or three symbols of the group.
      if (k - body < 2) return invalid_symbol(k, b);
      if (padding == 0) first_pad = k;
      ++padding;
      continue;
    }
    if (padding > 0) return invalid_symbol(first_pad, '=');
    last_symbol = b;
    if (kTable[b] == kInvalid) return invalid_symbol(k, b);
    morsels[count++] = kTable[b];
  }
  if (len > 0 && count < 2)
    return make_error("Invalid input length: " + std::to_string(body + count));
  if ((padding + count) % 4 != 0) return make_error("Invalid padding");

  const size_t bytes = count * 6 / 8;
  const uint32_t v = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
                     (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
  // Bits of the last symbol that reach no output byte must be zero.
  const uint32_t unused = ~uint32_t{0} >> (bytes * 8);
  if (count > 0 && (v & unused) != 0)
    return make_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                      std::to_string(body + count - 1) + ".");
  for (size_t k = 0; k < bytes; ++k) out += static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
  return out;
}

}  // namespace vellora::workspace
