#include "platform/core/Memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {
// A block this size or more is mapped on its own and unmapped when freed.
constexpr int kLargeBlock = 1024 * 1024;
} // namespace

void giveLargeBlocksBack() {
#if defined(__GLIBC__)
    // The C library raises this threshold by itself after a large mapped block is freed, up to
    // 32 MiB, and serves the next large blocks from the heap; a threshold set once stays put.
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

} // namespace platform
