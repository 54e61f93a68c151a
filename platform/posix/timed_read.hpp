// A read of the caller's line that sleeps in read(2) itself, as a plain
// relay does, instead of in poll(2) before it: a key then costs two system
// calls (the read, the echo's write), not three. On a virtual machine each
// system call is dear, and the third was a good part of a key's echo time.
//
// A helper thread keeps the time. It sleeps in poll(2) (so a faked clock
// scales its sleeps as it does the door's) until the read's deadline or a
// hang-up signal, and only then interrupts the read with a signal of its
// own, again every millisecond until the read has returned: one sent just
// before the read began would otherwise be lost.
#pragma once

#include <cstddef>

namespace qlb {

// What timed_read returns when the deadline passed or a hang-up signal came
// before anything was read.
constexpr long kReadCutShort = -2;

// Reads at most `len` bytes from `fd`, a blocking description, waiting at
// most `timeout_ms` (below 0: no limit): bytes read (> 0), 0 at the end of
// the input, -1 on an error (errno says which; EAGAIN: the description is
// non-blocking after all), or kReadCutShort. The hang-up signals must be
// installed first; one thread reads at a time.
long timed_read(int fd, char* buf, std::size_t len, int timeout_ms);

}  // namespace qlb
