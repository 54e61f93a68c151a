// Byte locks as the library uses them: held by one open file, excluding every
// other open of the file (in this process too), changed between shared and
// exclusive in place, dropped by an unlock or a close. On Windows these are
// emulated over LockFileEx, which stacks locks instead of replacing them.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/data_dir.hpp"
#include "tests/support/temp_dir.hpp"

namespace qlb::test {
namespace {

constexpr int64_t kByte = 0;
constexpr int kPlace = 1;

class FileLock : public ::testing::Test {
 protected:
  File open() {
    return dir_.data().open_file("T.LCK", Access::kReadWrite, Links::kRefuse, kPlace);
  }
  // What a third open of the file can take now: nothing, shared only, or
  // exclusive. It gives back what it took.
  const char* free_for_others() {
    File probe = open();
    if (probe.try_lock_byte(kByte, LockType::kExclusive, kPlace, "T.LCK")) return "exclusive";
    if (probe.try_lock_byte(kByte, LockType::kShared, kPlace, "T.LCK")) return "shared";
    return "nothing";
  }
  bool take(File& f, LockType type) { return f.try_lock_byte(kByte, type, kPlace, "T.LCK"); }

 public:
  File open_for_contender() { return open(); }

 protected:

  TempDir dir_;
};

TEST_F(FileLock, OpensOfOneFileExcludeEachOther) {
  File a = open(), b = open();
  ASSERT_TRUE(take(a, LockType::kExclusive));
  EXPECT_FALSE(take(b, LockType::kShared));
  EXPECT_FALSE(take(b, LockType::kExclusive));
  EXPECT_STREQ(free_for_others(), "nothing");
  // Taking again what is held changes nothing, and one unlock frees it.
  ASSERT_TRUE(take(a, LockType::kExclusive));
  a.unlock_byte(kByte, kPlace, "T.LCK");
  EXPECT_STREQ(free_for_others(), "exclusive");

  ASSERT_TRUE(take(a, LockType::kShared));
  ASSERT_TRUE(take(a, LockType::kShared));
  EXPECT_TRUE(take(b, LockType::kShared));
  EXPECT_STREQ(free_for_others(), "shared");
  a.unlock_byte(kByte, kPlace, "T.LCK");
  b.unlock_byte(kByte, kPlace, "T.LCK");
  EXPECT_STREQ(free_for_others(), "exclusive");
  // Unlocking a byte not locked is no error.
  a.unlock_byte(kByte, kPlace, "T.LCK");
}

// A door that rolled a commit forward holds the session byte exclusive and
// changes to shared: from then on other doors get in, QLB-SORT does not.
TEST_F(FileLock, ExclusiveBecomesSharedInPlace) {
  File door = open();
  ASSERT_TRUE(take(door, LockType::kExclusive));
  ASSERT_TRUE(take(door, LockType::kShared));
  EXPECT_STREQ(free_for_others(), "shared");
  // Nothing of the exclusive lock is left behind: after one unlock the byte
  // is free.
  door.unlock_byte(kByte, kPlace, "T.LCK");
  EXPECT_STREQ(free_for_others(), "exclusive");
}

// Another program that tries for the byte without pause, the way QLB-SORT
// would: on Windows it calls the system itself, past this process's own
// bookkeeping of its locks, as another process does.
class Contender {
 public:
  explicit Contender(FileLock* test, const std::string& path) {
#ifdef _WIN32
    (void)test;
    h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     0, nullptr);
#else
    (void)path;
    file_ = test->open_for_contender();
#endif
  }
#ifdef _WIN32
  ~Contender() { CloseHandle(h_); }
#endif
  // Takes the byte exclusive and gives it back at once; true when it got it.
  bool grab() {
#ifdef _WIN32
    OVERLAPPED ov = {};
    if (!LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
      return false;
    }
    OVERLAPPED un = {};
    UnlockFileEx(h_, 0, 1, 0, &un);
    return true;
#else
    if (!file_.try_lock_byte(kByte, LockType::kExclusive, kPlace, "T.LCK")) return false;
    file_.unlock_byte(kByte, kPlace, "T.LCK");
    return true;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE h_;
#else
  File file_;
#endif
};

// A door that rolled a commit forward changes its exclusive session byte to
// shared while QLB-SORT may be trying for it: the change never lets the byte
// go, so it never fails.
TEST_F(FileLock, ExclusiveToSharedLeavesNoMomentFree) {
  File door = open();
  std::atomic<bool> stop{false};
  std::atomic<int> grabbed{0};
  std::thread sort([&] {
    Contender contender(this, dir_.file("T.LCK"));
    while (!stop) grabbed += contender.grab() ? 1 : 0;
  });
  // 2,000 changes at least, and on until the contender has got in between
  // two of them (a thread starts late under emulation): 20 s at the most.
  int refused = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 2000 || (grabbed == 0 && std::chrono::steady_clock::now() < give_up); ++i) {
    while (!take(door, LockType::kExclusive)) std::this_thread::yield();
    if (!take(door, LockType::kShared)) ++refused;
    door.unlock_byte(kByte, kPlace, "T.LCK");
  }
  stop = true;
  sort.join();
  EXPECT_EQ(refused, 0);
  EXPECT_GT(grabbed.load(), 0);  // it really was trying, and got in between runs
}

// A change another open refuses keeps what was held.
TEST_F(FileLock, RefusedChangeKeepsTheLock) {
  File a = open(), b = open();
  ASSERT_TRUE(take(a, LockType::kShared));
  ASSERT_TRUE(take(b, LockType::kShared));
  EXPECT_FALSE(take(a, LockType::kExclusive));
  b.unlock_byte(kByte, kPlace, "T.LCK");
  EXPECT_STREQ(free_for_others(), "shared");  // a still holds it shared
}

TEST_F(FileLock, CloseDropsTheLocks) {
  File a = open();
  ASSERT_TRUE(take(a, LockType::kExclusive));
  ASSERT_TRUE(a.try_lock_whole(kPlace, "T.LCK"));
  a = File();
  EXPECT_STREQ(free_for_others(), "exclusive");
  File b = open();
  EXPECT_TRUE(b.try_lock_whole(kPlace, "T.LCK"));

  File c = open();
  ASSERT_TRUE(take(c, LockType::kExclusive));
  c.close_checked(kPlace, "T.LCK");
  EXPECT_STREQ(free_for_others(), "exclusive");
}

// The whole-file lock and the byte locks never meet.
TEST_F(FileLock, WholeFileLockIsApartFromTheBytes) {
  File a = open(), b = open();
  ASSERT_TRUE(take(a, LockType::kExclusive));
  EXPECT_TRUE(b.try_lock_whole(kPlace, "T.LCK"));
  EXPECT_FALSE(a.try_lock_whole(kPlace, "T.LCK"));
  EXPECT_TRUE(a.try_lock_byte(1, LockType::kExclusive, kPlace, "T.LCK"));
}

}  // namespace
}  // namespace qlb::test
