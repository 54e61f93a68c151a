// A Windows BBS in miniature, for the tests under wine: accepts one TCP
// caller on loopback, writes DOOR32.SYS (comm type 2, the caller's SOCKET)
// in the door's directory and starts the door there, inheriting the socket,
// the way Windows BBSes start DOOR32 doors.
//
// Usage: door32_launcher DIR DROP DOOR.EXE [ARGS...]
// (DIR: where the door starts; DROP: the DOOR32.SYS to write)
// Prints "port N" once it listens, "started" once the door runs (or why it
// could not start it), "exit N" when the door has ended.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: door32_launcher DIR DROP DOOR.EXE [ARGS...]\n");
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return 4;
  }
  std::printf("port %d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  const SOCKET caller = accept(listener, nullptr, nullptr);
  if (caller == INVALID_SOCKET) return 5;
  closesocket(listener);
  SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  const std::string dir = argv[1];
  const std::string drop = argv[2];
  FILE* f = std::fopen(drop.c_str(), "wb");
  if (f == nullptr) {
    std::printf("cannot write %s\n", drop.c_str());
    return 6;
  }
  std::fprintf(f, "2\r\n%llu\r\n38400\r\nWindows Stand-in 1.0\r\n7\r\nWin Caller\r\nwin\r\n20\r\n45\r\n1\r\n1\r\n",
               static_cast<unsigned long long>(caller));
  std::fclose(f);

  std::string command = "\"" + std::string(argv[3]) + "\"";
  for (int i = 4; i < argc; ++i) command += " \"" + std::string(argv[i]) + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                      &si, &pi)) {
    std::printf("CreateProcess failed: %lu\n", GetLastError());
    return 7;
  }
  std::printf("started\n");
  std::fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit %lu\n", code);
  std::fflush(stdout);
  closesocket(caller);
  return 0;
}
