/*
 * Raises glibc malloc's mmap and trim thresholds once for the process.
 */
#include "base/memory.h"

#include <malloc.h>

namespace vellora::base {

void keep_large_blocks_for_reuse() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace vellora::base
