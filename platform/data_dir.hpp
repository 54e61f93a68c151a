// The data directory: the one door to the files of the library, as LevelDB's
// Env is to a database. The directory is opened once, by its name; its owner
// and mode come from that handle, and every file in it is then reached only
// relative to the handle (never by a path built from the directory's name
// again), so renaming the directory or any of its parents afterwards changes
// nothing the programs touch. A symbolic link the sysop made as the directory
// is followed at that one open.
//
// A run as root reaches the directory by a walk from "/" (POSIX): each
// component is opened relative to its parent without following links and
// checked on the open handle. Every directory on the way and every link
// followed must be owned by root or by the owner of the directory the walk
// ends in; no directory on the way may be writable by group or others,
// except a root-owned sticky one (/tmp); the directory at the end may be
// writable by its group unless root owns it, never by others. Anything else
// is refused before anything in it is opened (open_error() names the
// component and why). Windows has no such run: the programs never change
// their user there, and open() is the plain open.
//
// Every failure is a FileError (platform/error.hpp) at the place the caller
// names; messages name a file as "DIR/NAME", the way the sysop wrote DIR.
// The POSIX implementation is in platform/posix/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace qlb {

// How a name in the directory is opened.
enum class Links {
  kFollow,  // a data file or page a sysop may have made a symbolic link
  kRefuse,  // the programs' own files: a symbolic link is never followed and
            // a file with more than one (hard) link is refused (error 54);
            // one that others may use is replaced by its owner (see below)
};

enum class Access {
  kRead,       // read only; the file must exist
  kReadWrite,  // read and write; created when missing
  kCreateNew,  // write only; made new (an existing name, link or not, fails)
  kAppend,     // write only, each write at the end; created when missing
};

enum class LockType { kShared, kExclusive };

// The characters that end a directory's name in a path: "/", and on Windows
// "\\" as well.
extern const char kPathSeparators[];

// Files the programs create get this mode less the process's umask: the owner
// and the owner's group (unless the umask takes that away), never others. An
// own file (Links::kRefuse) found with permissions for others is replaced
// when its owner opens it to write (kReadWrite, kAppend): a copy without
// them is renamed over the name, so a descriptor another user opened while
// the file allowed it holds a file that is no longer the programs'. One
// opened only to read, or longer than 64 MiB, is narrowed in place (POSIX;
// Windows files carry no such permissions).
constexpr uint32_t kNewFileMode = 0660;

// What the system says about a file.
struct FileInfo {
  uint64_t device = 0, inode = 0;  // together: which file it is
  uint64_t links = 0;              // names (hard links) it has
  int64_t size = 0;
  uint32_t owner = 0, group = 0;
  uint32_t permissions = 0;  // the twelve mode bits (07777)
  bool regular = false, directory = false, symlink = false;
  bool same_file(const FileInfo& o) const { return device == o.device && inode == o.inode; }
};

// An open file, closed on destruction (which drops its locks).
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ >= 0; }

  FileInfo info(int place, const std::string& what) const;
  int64_t length(int place, const std::string& what) const;
  // Reads up to `len` bytes at `offset`; fewer only at the end of the file.
  size_t read_at(char* buf, size_t len, int64_t offset, int place, const std::string& what) const;
  // Writes all `len` bytes at `offset` (61 when the disk is full).
  void write_at(const char* buf, size_t len, int64_t offset, int place, const std::string& what);
  // One write of all of `bytes` at the end of a kAppend file; false, with the
  // system's words in `error`, when it fails or stops short.
  bool append(const std::string& bytes, std::string& error);
  void truncate(int64_t length, int place, const std::string& what);
  // Makes the file durable: sync() data and metadata, sync_data() the data
  // and what is needed to read it back (not the times).
  void sync(int place, const std::string& what);
  void sync_data(int place, const std::string& what);
  // Starts writing the file to disk without waiting (a hint; sync() counts).
  void start_writeback();

  // A lock on one byte, held by this open file (not the process): two opens
  // of one file exclude each other, and closing this file drops it. Never
  // waits: false when another holds the byte the other way.
  bool try_lock_byte(int64_t byte, LockType type, int place, const std::string& what);
  void unlock_byte(int64_t byte, int place, const std::string& what);
  // An exclusive lock on the whole file, of another kind than the byte locks
  // (they never meet). Never waits: false when another holds it.
  bool try_lock_whole(int place, const std::string& what);

  // The permission bits of `model` without setuid, setgid and sticky, and,
  // where the system allows (root), its owner and group.
  void take_permissions_of(const File& model, int place, const std::string& what);
  // Best effort: these permission bits (07777 is cut to 0777).
  void set_permissions(uint32_t permissions);

  // Closes now; a failing close throws at `place`.
  void close_checked(int place, const std::string& what);

 private:
  friend class DataDir;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

class DataDir {
 public:
  // Not opened: every operation fails as on a missing directory.
  DataDir();
  // Opens the directory `path` ("" or "." is the current directory). Never
  // throws: a directory that cannot be opened gives a DataDir whose every
  // file operation fails with that error, as the same step by path would
  // have (see open_error()).
  static DataDir open(const std::string& path);
  // The process's current directory as path names on a command line mean it
  // (a drop file named with -D).
  static DataDir current();
  ~DataDir();
  DataDir(DataDir&& other) noexcept;
  DataDir& operator=(DataDir&& other) noexcept;
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  bool is_open() const;
  // Why open() failed, in the system's words, or the walk's refusal
  // ("refusing PATH: WHY"); "" when it did not.
  std::string open_error() const;
  // open() refused the path by the walk's rule (see above).
  bool refused() const { return !refusal_.empty(); }
  // open() failed because nothing had the name.
  bool missing() const;
  // The directory itself, from its handle at open: owner, permissions.
  const FileInfo& info() const { return info_; }

  // The name it was opened by, for messages only; shown("X") is "DIR/X" (an
  // absolute X stays as it is).
  const std::string& name() const { return name_; }
  std::string shown(const std::string& file) const;

  // Opens `name` (a file of the directory, or a relative path below it, or an
  // absolute path) without waiting: a FIFO or device under the name never
  // blocks the open, and anything but a regular file is refused (54). A
  // missing file with `missing_ok` gives a File that is not open. Files are
  // created with kNewFileMode less the umask.
  File open_file(const std::string& name, Access access, Links links, int place,
                 bool missing_ok = false) const;
  // A new file "PREFIX.xxxxxx" (six random letters or digits) made with
  // O_EXCL, so never a link or anything planted; `temp` receives its name.
  File create_temp(const std::string& prefix, std::string& temp, int place) const;
  // `name` without following a symbolic link at its end (kRefuse) or through
  // it (kFollow); none when there is nothing of that name (or it cannot be
  // examined).
  std::optional<FileInfo> stat(const std::string& name, Links links) const;
  // The target of the symbolic link `name`; "" when it is not one.
  std::string read_link(const std::string& name) const;
  // Renames `from` to `to`, both in this directory.
  void rename(const std::string& from, const std::string& to, int place,
              const std::string& what) const;
  // Removes the file `name`; a missing one is no error.
  void remove(const std::string& name, int place) const;
  // The same, ignoring every failure.
  void remove_quietly(const std::string& name) const noexcept;
  // The names in the directory ("." and ".." left out); empty when it cannot
  // be read.
  std::vector<std::string> list() const;
  // A directory below this one (or an absolute path), opened as open() does
  // for a run that is not root's.
  DataDir open_subdir(const std::string& path) const;
  // The same, but as root walked as open() does, trusting root and this
  // directory's owner only, and the directory at the end must be writable
  // by its owner alone (where root writes a file by a name from outside).
  DataDir open_trusted_subdir(const std::string& path) const;
  // Makes the directory's entries durable (renames, new and removed files).
  void sync(int place) const;

  // Passes time while another program holds a lock this one waits for:
  // sleeps about `ms`. The door sets `pause` to watch its caller's line in
  // the meantime; it throws to end the wait (a hang-up, the time limit).
  void set_pause(std::function<void(int ms)> pause) { pause_ = std::move(pause); }
  void pause(int ms) const;

 private:
  DataDir(std::intptr_t handle, int error, std::string name);

  std::intptr_t handle_;
  int error_;  // the system's error code of a failed open, else 0
  std::string name_;
  std::string real_;     // its path from "/" when a walk reached it, else ""
  std::string refusal_;  // the walk's refusal, else ""
  FileInfo info_;
  std::function<void(int)> pause_;
};

}  // namespace qlb
