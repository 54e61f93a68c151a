// One block of zeroed memory for a program's bulk working data (QLB-SORT's
// titles, INDEX records and file buffers), taken whole and given back whole.
// On Linux it asks for transparent huge pages (where the system allows
// them): the first touch of each 2 MiB then costs one page fault instead of
// 512, and a fault on a fresh page is dear on a virtual machine (about
// 10 us a page on the one this was measured on). Elsewhere, or with huge
// pages off, it is plain memory.
#pragma once

#include <cstddef>

namespace qlb {

class BulkMemory {
 public:
  // Throws std::bad_alloc when the system has no room.
  explicit BulkMemory(size_t len);
  ~BulkMemory();
  BulkMemory(const BulkMemory&) = delete;
  BulkMemory& operator=(const BulkMemory&) = delete;

  char* data() const { return data_; }
  size_t size() const { return len_; }

 private:
  void* mapping_ = nullptr;  // what the system gave (on Linux with room to align)
  char* data_ = nullptr;
  size_t len_ = 0;
};

}  // namespace qlb
