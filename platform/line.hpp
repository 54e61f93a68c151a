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

  // Waits at most `timeout_ms` (below 0: no limit) for input (when `input`;
  // otherwise only for a hang-up of the input), for room for output (when
  // `output`), or for a hang-up. A hang-up signal, even one that came just
  // before the wait began, cuts it short with nothing ready. On POSIX a
  // wait for input alone sleeps in the read itself (timed_read.hpp); what
  // it read is what read() returns next.
  LineReady wait(bool input, bool output, int timeout_ms);
  // Bytes read (> 0); 0 when nothing came after all (a signal); -1 when the
  // line is gone (end of input, a reset, an error).
  long read(char* buf, std::size_t len);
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
  // POSIX: a wait for input that read the input itself (see timed_read)
  // keeps what it read here for read() (read_ahead_[ahead_from_, ahead_to_)),
  // or that the line is gone.
  char read_ahead_[512];
  std::size_t ahead_from_ = 0, ahead_to_ = 0;
  bool input_gone_ = false;
  bool blocking_reads_ = true;  // POSIX: the input can be waited for in read(2)
};

// A line on the standard error output, written only when it can go at once
// (it may be the caller's line): never a wait.
void write_error_output_now(const std::string& text);
bool error_output_is_terminal();

}  // namespace qlb
