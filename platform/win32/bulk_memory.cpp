#include "platform/bulk_memory.hpp"

#include <windows.h>

#include <new>

namespace qlb {

// Large pages need a privilege a BBS's account does not hold: plain pages,
// committed at once and zeroed by the system.
BulkMemory::BulkMemory(size_t len) : len_(len) {
  mapping_ = VirtualAlloc(nullptr, len == 0 ? 1 : len, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping_ == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(mapping_);
}

BulkMemory::~BulkMemory() {
  if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
}

}  // namespace qlb
