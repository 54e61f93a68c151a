// QLB.LCK made private by replacing it: locks taken through a descriptor of
// the old file exclude no one, and a program that locked the old file moves
// to the new one at its next lock.
#include "library/library_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::TempDir;

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A lock on one byte of `fd` as another user's descriptor would take it.
bool hold_byte(int fd, short type, off_t byte) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

TEST(LibraryLock, FileOpenToOthersIsReplacedAndOldDescriptorsHoldNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file another test user could open";
  TempDir dir;
  dir.write("QLB.LCK", std::string(16, ' ') + "note");
  const std::string path = dir.file("QLB.LCK");
  ::chmod(path.c_str(), 0640);
  const ino_t first = status_of(path).st_ino;

  // A node that opened the file while it was private: it holds the session.
  LibraryLock old_node(dir.data());
  ASSERT_TRUE(old_node.try_session_shared());
  // Then the file is found open to others, and another user opens it and
  // takes both bytes through a read-only descriptor.
  ::chmod(path.c_str(), 0644);
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(hold_byte(other, F_RDLCK, 0));
  ASSERT_TRUE(hold_byte(other, F_RDLCK, 1));

  // The owner's next program replaces it: a new file, private, same bytes.
  LibraryLock new_node(dir.data());
  const struct stat now = status_of(path);
  EXPECT_NE(now.st_ino, first);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("QLB.LCK"), std::string(16, ' ') + "note");

  // The other user's locks are on a file no program uses any more.
  EXPECT_TRUE(new_node.try_session_exclusive());
  new_node.release_session();
  ASSERT_TRUE(new_node.try_session_shared());
  { WriteLockGuard write(new_node, true); }

  // The node of the old file moves to the new one at its next lock, and
  // takes its session byte there: QLB-SORT is then kept out.
  { WriteLockGuard write(old_node, true); }
  LibraryLock sort(dir.data());
  EXPECT_FALSE(sort.try_session_exclusive());
  // Both nodes lock the file the name leads to: a fresh descriptor of it
  // cannot take the write byte while either holds it.
  for (LibraryLock* node : {&old_node, &new_node}) {
    WriteLockGuard write(*node, true);
    const int named = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(named, 0);
    EXPECT_FALSE(hold_byte(named, F_RDLCK, 1));
    ::close(named);
  }
  ::close(other);
}

}  // namespace
}  // namespace qlb
