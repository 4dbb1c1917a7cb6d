// The page store: every file of the page's build, Brotli-compressed and compiled into
// the program. Nothing of the page is read from disk at run time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vellora::app {

// One file of the store: its key ("/index.html") and where its Brotli stream lies in
// the blob. Generated at build time, sorted by key.
struct StoreEntry {
  const char* key;
  size_t offset;
  size_t size;      // compressed
  size_t raw_size;  // decompressed
};

extern const StoreEntry kPageStoreEntries[];
extern const size_t kPageStoreCount;
extern const unsigned char* const kPageStoreBlob;

// The compiled-in store.
std::shared_ptr<const platform::PageStore> embedded_store();

}  // namespace vellora::app
