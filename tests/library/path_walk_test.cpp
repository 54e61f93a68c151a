// The walk a run as root takes to the data directory and the page's
// directory: which paths it accepts, and the component and reason it names
// when it refuses one.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data_dir.hpp"
#include "test_dir.hpp"

namespace qlb {
namespace {

using testing::TempDir;

class PathWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    const passwd* pw = ::getpwnam("nobody");
    if (::geteuid() != 0 || pw == nullptr) GTEST_SKIP() << "needs root and the user nobody";
    bbs_ = pw->pw_uid;
    ::chmod(dir_.path().c_str(), 0755);
  }
  // mkdir (or symlink to `target`) at `name` below the test directory.
  std::string dir(const std::string& name, uid_t owner, mode_t mode) {
    const std::string path = dir_.file(name);
    ::mkdir(path.c_str(), 0700);
    EXPECT_EQ(::lchown(path.c_str(), owner, 0), 0) << path;
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string link(const std::string& name, const std::string& target, uid_t owner) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    EXPECT_EQ(::lchown(path.c_str(), owner, 0), 0) << path;
    return path;
  }

  TempDir dir_;
  uid_t bbs_ = 0;
};

TEST_F(PathWalk, DataDirectoryRule) {
  const uid_t root = 0;
  dir("bbs", bbs_, 0755);
  dir("bbs/lib", bbs_, 0755);
  dir("bbs/rootlib", root, 0755);
  dir("group", bbs_, 0770);
  dir("everyone", bbs_, 0777);
  dir("rootgroup", root, 0775);
  dir("shared", root, 0777);
  dir("shared/lib", bbs_, 0755);
  dir("sticky", root, 01777);
  dir("sticky/lib", bbs_, 0755);
  dir("mine", root, 0755);
  link("bbs/tolib", dir_.file("bbs/lib"), bbs_);
  link("bbs/toroot", dir_.file("mine"), bbs_);
  link("bbs/relative", "lib", bbs_);
  link("rootlink", dir_.file("bbs/lib"), root);
  link("bbs/loop", "loop", bbs_);
  struct {
    std::string path;
    std::string component;  // "" when accepted; else the component named
    std::string why;        // and the start of the reason
  } cases[] = {
      {"bbs/lib", "", ""},
      {"group", "", ""},  // the data directory may be writable by its group
      {"sticky/lib", "", ""},
      {"bbs/tolib", "", ""},
      {"bbs/relative", "", ""},
      {"rootlink", "", ""},
      {"bbs/tolib/../lib", "", ""},  // ".." after a link: from the target's parent
      {"mine", "", ""},
      {"everyone", "everyone", "it is writable by others (mode 0777"},
      {"rootgroup", "rootgroup", "it is owned by root but writable by group or others"},
      {"bbs/rootlib", "bbs", "a directory on the way owned by nobody, not by root"},
      {"bbs/toroot", "bbs/toroot", "a link owned by nobody leads to a directory of root"},
      {"shared/lib", "shared", "a directory on the way writable by group or others (mode 0777)"},
  };
  for (const auto& c : cases) {
    const DataDir d = DataDir::open(dir_.file(c.path));
    if (c.component.empty()) {
      EXPECT_TRUE(d.is_open()) << c.path << ": " << d.open_error();
      continue;
    }
    EXPECT_FALSE(d.is_open()) << c.path;
    EXPECT_TRUE(d.refused()) << c.path;
    const std::string expected = "refusing " + dir_.file(c.component) + ": " + c.why;
    EXPECT_EQ(d.open_error().substr(0, expected.size()), expected) << c.path;
  }
  // A loop of links and a missing name are the system's errors, not refusals.
  const DataDir loop = DataDir::open(dir_.file("bbs/loop"));
  EXPECT_FALSE(loop.is_open() || loop.refused());
  const DataDir missing = DataDir::open(dir_.file("bbs/none"));
  EXPECT_TRUE(missing.missing());
  EXPECT_FALSE(missing.refused());
}

// The page's directory, from a root-owned data directory: root's alone.
TEST_F(PathWalk, PageDirectoryTrustsRootAlone) {
  dir("data", 0, 0755);
  dir("text", bbs_, 0755);
  dir("roottext", 0, 0755);
  dir("rootgroup", 0, 0775);
  const DataDir data = DataDir::open(dir_.file("data"));
  ASSERT_TRUE(data.is_open()) << data.open_error();
  EXPECT_TRUE(data.open_trusted_subdir("../roottext").is_open());
  EXPECT_TRUE(data.open_trusted_subdir(dir_.file("roottext")).is_open());
  for (const char* refused : {"../text", "../rootgroup"}) {
    const DataDir page = data.open_trusted_subdir(refused);
    EXPECT_TRUE(page.refused()) << refused;
    EXPECT_NE(page.open_error().find(refused + 3), std::string::npos) << page.open_error();
  }
}

}  // namespace
}  // namespace qlb
