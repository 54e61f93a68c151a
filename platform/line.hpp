// The caller's line as the system hands it to the door: a socket inherited
// from the BBS, or the standard input and output (a terminal, a pipe, the
// console). doorkit's Connection keeps the output queue and the deadlines;
// a Line only says what the line can do now, and never blocks in a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qlb {

struct LineReady {
  bool input = false;   // bytes, or the end of the input, wait to be read
  bool output = false;  // the line takes output now
  bool hangup = false;  // the line is gone (or its wait failed)
};

class Line {
 public:
  // The two ends as the system numbers them (descriptors; on Windows
  // handles). One socket is both ends.
  Line(std::int64_t in, std::int64_t out);
  // The socket the BBS left open for the door (DOOR32.SYS, -H).
  static Line socket(std::int64_t handle);
  // Standard input and output.
  static Line standard();
  // Whether `handle` names something open in this process.
  static bool handle_is_open(std::int64_t handle);

  ~Line();
  Line(Line&& other) noexcept;
  Line& operator=(Line&& other) = delete;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Every wait ends at `deadline` (a monotonic_seconds() reading, or
  // kNoDeadline) or sooner: after one slice of at most kLongestSliceMs, or
  // at a signal (a hang-up signal ends it at once). The caller looks at the
  // clock and the hang-up flag and waits again as it needs; a deadline that
  // has passed is not waited for at all.
  static constexpr int kLongestSliceMs = 25500;

  // Reads what the caller sent: bytes read (> 0); 0 when nothing came
  // within the wait; -1 when the line is gone (end of input, a reset, an
  // error). The read is the wait: a raw terminal's read times itself (VMIN 0,
  // VTIME), a socket's read its receive timeout (SO_RCVTIMEO), so a key
  // costs one system call to read; a pipe, or a line the BBS made
  // non-blocking, is waited for in poll first.
  long read(char* buf, std::size_t len, double deadline);
  // Waits for input (when `input`; otherwise only for a hang-up of the
  // input), for room for output (when `output`), or for a hang-up.
  LineReady wait(bool input, bool output, double deadline);
  // Bytes the line took (> 0); 0 when it takes none now (full, a signal);
  // -1 when the line is gone.
  long write(const char* data, std::size_t len);

  // The standard output is the very file the standard error is.
  static bool output_is_error_output();
  // True when writes go through a non-blocking description of the line's
  // own, so no flag of the one shared with the BBS is touched.
  bool has_own_writer() const { return own_out_ >= 0; }

 private:
  std::int64_t in_, out_;
  bool out_is_socket_ = false;
  int out_flags_ = -2;         // POSIX: the output description's own flags, once read;
                               // Windows: the output's kind
  std::int64_t own_out_ = -1;  // POSIX: the output opened again, non-blocking
  int in_kind_ = 0;            // POSIX: how the input is waited for
  long rcv_timeout_ms_ = -1;   // POSIX: the socket's receive timeout as set now
  bool rcv_timeout_saved_ = false;
  std::int64_t saved_rcv_[2] = {0, 0};  // POSIX: the BBS's, put back when the line ends
#ifdef _WIN32
  void* socket_event_ = nullptr;  // signalled by the socket's events
#endif
};

// A line on the standard error output, written only when it can go at once
// (it may be the caller's line): never a wait.
void write_error_output_now(const std::string& text);
bool error_output_is_terminal();

}  // namespace qlb
