#include "platform/bulk_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qlb {

// Under AddressSanitizer the block comes from the heap, where the sanitizer
// watches its ends.
#if defined(__SANITIZE_ADDRESS__)
#define QLB_BULK_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QLB_BULK_FROM_HEAP 1
#endif
#endif

#ifdef QLB_BULK_FROM_HEAP
BulkMemory::BulkMemory(size_t len) : len_(len) {
  data_ = new char[len == 0 ? 1 : len]();
  mapping_ = data_;
}

BulkMemory::~BulkMemory() { delete[] data_; }
#else
namespace {
constexpr size_t kHugePage = size_t{2} << 20;

// Whole 2 MiB spans for `len` bytes, and one to spare.
size_t mapping_len(size_t len) { return (len + kHugePage - 1) / kHugePage * kHugePage + kHugePage; }
}  // namespace

BulkMemory::BulkMemory(size_t len) : len_(len) {
  // The kernel backs only whole 2 MiB spans on 2 MiB boundaries with huge
  // pages: the block is given whole spans, mapped with one to spare so that
  // it can start on a boundary.
  mapping_ =
      ::mmap(nullptr, mapping_len(len), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw std::bad_alloc();
  }
  const auto at = reinterpret_cast<uintptr_t>(mapping_);
  data_ = static_cast<char*>(mapping_) + ((kHugePage - at % kHugePage) % kHugePage);
#ifdef MADV_HUGEPAGE
  // Only advice: refused or ignored, the pages are plain ones.
  (void)::madvise(data_, mapping_len(len) - kHugePage, MADV_HUGEPAGE);
#endif
}

BulkMemory::~BulkMemory() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_len(len_));
}

#endif

}  // namespace qlb
