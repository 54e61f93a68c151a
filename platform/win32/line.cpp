#include "platform/line.hpp"

// winsock2.h before windows.h.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.hpp"
#include "platform/hangup.hpp"
#include "platform/win32/wide.hpp"

namespace qlb {

namespace {

// A pipe cannot be waited on: it is looked at this often.
constexpr int kPipeLookMs = 50;
constexpr size_t kSendChunk = 4096;

enum Kind { kSocket = 1, kConsole, kPipe, kOther };

HANDLE h_of(std::int64_t handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}
SOCKET s_of(std::int64_t handle) { return static_cast<SOCKET>(handle); }

void start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

bool is_socket(std::int64_t handle) {
  start_winsock();
  int type = 0;
  int len = sizeof type;
  return getsockopt(s_of(handle), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

// Wine (8.0) lets Winsock use only the sockets a process made itself: on an
// inherited one every call fails with WSAENOTSOCK. Wine's own hand-over of
// a socket between processes (what its WSADuplicateSocket passes on) makes
// the inherited handle this process's socket. Windows itself needs none of
// this, so it is done only when running on wine.
std::int64_t adopt_on_wine(std::int64_t handle) {
  if (!running_on_wine() || is_socket(handle)) return handle;
  WSAPROTOCOL_INFOW info;
  ZeroMemory(&info, sizeof info);
  info.iAddressFamily = AF_INET;
  info.iSocketType = SOCK_STREAM;
  info.iProtocol = IPPROTO_TCP;
  info.dwServiceFlags4 = 0xff00ff00;
  info.dwServiceFlags3 = static_cast<DWORD>(handle);
  const SOCKET s = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
  return s == INVALID_SOCKET ? handle : static_cast<std::int64_t>(s);
}

int kind_of(std::int64_t handle) {
  const HANDLE h = h_of(handle);
  DWORD mode;
  if (GetConsoleMode(h, &mode)) return kConsole;
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_PIPE) return is_socket(handle) ? kSocket : kPipe;
  if (type == FILE_TYPE_CHAR) return kConsole;
  return kOther;
}

// Console input holds more than keys (focus, mouse, key releases): those are
// taken away; true when a typed character waits.
bool console_key_waiting(HANDLE in) {
  for (;;) {
    INPUT_RECORD rec;
    DWORD n = 0;
    if (!PeekConsoleInputW(in, &rec, 1, &n) || n == 0) return false;
    if (rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown &&
        rec.Event.KeyEvent.uChar.UnicodeChar != 0) {
      return true;
    }
    ReadConsoleInputW(in, &rec, 1, &n);
  }
}

// Milliseconds of one wait until `deadline`, rounded up and at most one
// slice; 0 when it has passed, or when a hang-up has come (the line is then
// only looked at).
DWORD wait_ms(double deadline) {
  if (hangup_signal() != 0) return 0;
  if (deadline == kNoDeadline) return Line::kLongestSliceMs;
  const double left = std::ceil((deadline - monotonic_seconds()) * 1000.0);
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<double>(left, Line::kLongestSliceMs));
}

// Sleeps `ms`, or less when a hang-up comes meanwhile.
void sleep_unless_hangup(DWORD ms) {
  const HANDLE event = hangup_event();
  if (event == nullptr)
    Sleep(ms);
  else
    WaitForSingleObject(event, ms);
}

}  // namespace

// The output's kind is kept in out_flags_. A socket wine adopts keeps its
// handle: nothing of the line's own is closed.
Line::Line(std::int64_t in, std::int64_t out) : in_(in), out_(out) {
  out_flags_ = kind_of(out_);
  out_is_socket_ = out_flags_ == kSocket;
}

Line Line::socket(std::int64_t handle) {
  start_winsock();
  const std::int64_t s = adopt_on_wine(handle);
  return Line(s, s);
}

Line Line::standard() {
  return Line(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE)),
              reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)));
}

bool Line::handle_is_open(std::int64_t handle) {
  DWORD flags;
  return handle >= 0 && GetHandleInformation(h_of(handle), &flags) != 0;
}

// The socket's events stop being recorded, and the socket, which waiting
// on its events made non-blocking, goes back to blocking, as sockets are
// made (Windows cannot tell what the BBS had chosen).
Line::~Line() {
  if (socket_event_ == nullptr) return;
  WSAEventSelect(s_of(in_), nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(s_of(in_), FIONBIO, &blocking);
  CloseHandle(socket_event_);
}

Line::Line(Line&& other) noexcept
    : in_(other.in_),
      out_(other.out_),
      out_is_socket_(other.out_is_socket_),
      out_flags_(other.out_flags_),
      socket_event_(other.socket_event_) {
  other.socket_event_ = nullptr;
}


LineReady Line::wait(bool input, bool output, double deadline) {
  LineReady ready;
  const DWORD ms = wait_ms(deadline);
  if (out_is_socket_) {
    // One wait for the socket's events and the hang-up event together: an
    // idle door sleeps until a key, a hang-up or its deadline.
    const SOCKET s = s_of(in_);
    if (socket_event_ == nullptr) socket_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const long wanted = FD_CLOSE | FD_OOB | (input ? FD_READ : 0) | (output ? FD_WRITE : 0);
    // Events that have happened already (bytes waiting, room for output)
    // are recorded at once.
    if (socket_event_ == nullptr || WSAEventSelect(s, socket_event_, wanted) != 0) {
      ready.hangup = true;
      return ready;
    }
    const HANDLE event = hangup_event();
    const HANDLE watched[2] = {socket_event_, event};
    if (WaitForMultipleObjects(event != nullptr ? 2 : 1, watched, FALSE, ms) == WAIT_FAILED) {
      ready.hangup = true;
      return ready;
    }
    WSANETWORKEVENTS events;
    if (WSAEnumNetworkEvents(s, socket_event_, &events) != 0) {
      ready.hangup = true;
      return ready;
    }
    ready.output = output && (events.lNetworkEvents & FD_WRITE) != 0;
    // Urgent data (a telnet client's Synch) is no hang-up: the urgent byte
    // is read and dropped, else it would be reported again at every wait; a
    // socket that cannot give it is broken.
    if (events.lNetworkEvents & FD_OOB) {
      char urgent;
      if (recv(s, &urgent, 1, MSG_OOB) == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
        ready.hangup = true;
    }
    if (events.lNetworkEvents & FD_CLOSE) {
      // With input wanted, the bytes before the end are read first; the
      // read then sees the end.
      if (input)
        ready.input = true;
      else
        ready.hangup = true;
    }
    if (input && (events.lNetworkEvents & FD_READ)) ready.input = true;
    return ready;
  }
  const HANDLE in = h_of(in_);
  const int in_kind = in_ == out_ ? out_flags_ : kind_of(in_);
  ready.output = output;  // consoles, pipes and files take output at once
  if (output) return ready;
  if (!input) {
    sleep_unless_hangup(ms);
    return ready;
  }
  if (in_kind == kConsole) {
    const double end = static_cast<double>(GetTickCount64()) + ms;
    for (;;) {
      if (console_key_waiting(in)) {
        ready.input = true;
        return ready;
      }
      const double left = end - static_cast<double>(GetTickCount64());
      if (left <= 0 || hangup_signal() != 0) return ready;
      const HANDLE event = hangup_event();
      const HANDLE watched[2] = {in, event};
      if (WaitForMultipleObjects(event != nullptr ? 2 : 1, watched, FALSE,
                                 static_cast<DWORD>(left)) == WAIT_FAILED) {
        ready.hangup = true;
        return ready;
      }
    }
  }
  if (in_kind == kPipe) {
    const double end = static_cast<double>(GetTickCount64()) + ms;
    for (;;) {
      DWORD avail = 0;
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr)) {
        ready.input = true;  // a broken pipe: the read sees the end
        return ready;
      }
      if (avail > 0) {
        ready.input = true;
        return ready;
      }
      const double left = end - static_cast<double>(GetTickCount64());
      if (left <= 0 || hangup_signal() != 0) return ready;
      sleep_unless_hangup(static_cast<DWORD>(std::min<double>(left, kPipeLookMs)));
    }
  }
  ready.input = true;  // a file: its bytes, then its end
  return ready;
}

long Line::read(char* buf, std::size_t len, double deadline) {
  const LineReady r = wait(true, false, deadline);
  if (!r.input) return r.hangup ? -1 : 0;
  const int chunk = static_cast<int>(std::min<std::size_t>(len, 1 << 20));
  if (out_is_socket_) {
    const int n = recv(s_of(in_), buf, chunk, 0);
    if (n > 0) return n;
    if (n == SOCKET_ERROR) {
      const int err = WSAGetLastError();
      if (err == WSAEWOULDBLOCK || err == WSAEINTR) return 0;
    }
    return -1;  // 0: the caller closed the connection; a reset, an error
  }
  const HANDLE in = h_of(in_);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(chunk);
  const int kind = in_ == out_ ? out_flags_ : kind_of(in_);
  if (kind == kPipe) {
    DWORD avail = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
      want = std::min(want, avail);
    }
  }
  if (!ReadFile(in, buf, want, &got, nullptr)) return -1;
  if (got == 0) return kind == kConsole ? 0 : -1;
  return static_cast<long>(got);
}

long Line::write(const char* data, std::size_t len) {
  if (out_is_socket_) {
    // The socket's blocking mode is the BBS's and stays as it is: a send
    // goes only where select says the socket has room, and a small one
    // then finishes without waiting for the caller. Winsock says a socket
    // has room while less than its send buffer (SO_SNDBUF) is queued, and
    // then takes a whole send into the queue, past that size if need be,
    // instead of taking part and blocking for the rest as POSIX may; so a
    // send of kSendChunk here returns at once, whatever the caller reads.
    const SOCKET s = s_of(out_);
    fd_set wr;
    FD_ZERO(&wr);
    FD_SET(s, &wr);
    timeval now{0, 0};
    const int r = select(0, nullptr, &wr, nullptr, &now);
    if (r == SOCKET_ERROR) return -1;
    if (r == 0) return 0;
    const int n = send(s, data, static_cast<int>(std::min(len, kSendChunk)), 0);
    if (n > 0) return n;
    if (n == SOCKET_ERROR) {
      const int err = WSAGetLastError();
      if (err == WSAEWOULDBLOCK || err == WSAEINTR) return 0;
    }
    return -1;
  }
  DWORD put = 0;
  if (!WriteFile(h_of(out_), data, static_cast<DWORD>(std::min<std::size_t>(len, 1 << 20)), &put,
                 nullptr)) {
    return -1;
  }
  return static_cast<long>(put);
}

bool Line::output_is_error_output() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  return out == err || (GetConsoleMode(out, &mode) && GetConsoleMode(err, &mode));
}

void write_error_output_now(const std::string& text) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  (void)WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
}

bool error_output_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace qlb
