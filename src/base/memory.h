// Process-wide allocation policy, set once at start.
#pragma once

namespace vellora::base {

// The change poll sends every open document every second and a half, and large
// replies (snapshots, listings, the graph) are built anew each call. By default the
// C library maps each such block fresh and unmaps it on free, so every call pays a
// page fault per 4 KiB again; this keeps freed blocks up to 32 MiB in the heap for
// the next call instead, and hands memory back once more than 64 MiB lies free.
void keep_large_blocks_for_reuse();

}  // namespace vellora::base
