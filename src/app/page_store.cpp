/*
 * Serves the page's files from the compiled-in store. get finds a key by binary search over the
 * key-sorted entries, then decompresses its Brotli stream into a buffer of the recorded raw size.
 */
#include "app/page_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace vellora::app {

namespace {

class EmbeddedStore final : public platform::PageStore {
 public:
  std::optional<std::string> get(std::string_view key) const override {
    const StoreEntry* begin = kPageStoreEntries;
    const StoreEntry* end = kPageStoreEntries + kPageStoreCount;
    // lower_bound relies on the entries being sorted by key, compared as text.
    auto it = std::lower_bound(begin, end, key,
                               [](const StoreEntry& e, std::string_view k) { return e.key < k; });
    if (it == end || it->key != key) return std::nullopt;
    // Each call decompresses anew. A stream that fails, or whose output differs from raw_size,
    // answers the same as a missing key.
    std::string out(it->raw_size, '\0');
    size_t size = out.size();
    auto rc = BrotliDecoderDecompress(it->size, kPageStoreBlob + it->offset, &size,
                                      reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != it->raw_size) return std::nullopt;
    return out;
  }
};

}  // namespace

std::shared_ptr<const platform::PageStore> embedded_store() {
  return std::make_shared<EmbeddedStore>();
}

}  // namespace vellora::app
