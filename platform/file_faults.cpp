/*
 * Makes one chosen file operation fail on demand. set_file_fault arms a single fault,
 * check_file_fault counts the operations of its kind and fires at the nth, and firing disarms it,
 * so later operations pass until it is armed again.
 */
#include "platform/file_faults.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/error.hpp"

namespace qlb {

namespace {
std::atomic<bool> g_armed{false};
std::mutex g_mutex;
FileFault g_fault;
int g_seen = 0;
bool g_fired = false;
}  // namespace

void set_file_fault(const FileFault& fault) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fault = fault;
  g_seen = 0;
  g_fired = false;
  g_armed = true;
}

void clear_file_fault() {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_armed = false;
}

bool file_fault_fired() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_fired;
}

size_t check_file_fault(FileOp op, size_t len, bool& fail, int place, const std::string& what) {
  fail = false;
  if (!g_armed) return 0;  // the programs' own runs: one load, no lock
  std::lock_guard<std::mutex> guard(g_mutex);
  // Tested again under the lock, since another thread may have fired or cleared the fault
  // meanwhile. Only matching operations reach the count: with nth 3, two pass and the third fires.
  if (!g_armed || op != g_fault.op || ++g_seen != g_fault.nth) return 0;
  g_armed = false;
  g_fired = true;
  // A short write is returned, not thrown: keep_bytes 10 with len 4 gives 4. g_fault keeps its
  // values, so throw_injected_fault can still read the number.
  if (op == FileOp::kWrite && g_fault.keep_bytes > 0) {
    fail = true;
    return std::min(len, g_fault.keep_bytes);
  }
  throw FileError(g_fault.number, place, what + ": injected fault", "injected fault");
}

void throw_injected_fault(int place, const std::string& what) {
  int number;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    number = g_fault.number;
  }
  throw FileError(number, place, what + ": injected fault", "injected fault");
}

}  // namespace qlb
