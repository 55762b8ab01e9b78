/*
 * Gives tests a connected pair of stream sockets, held as plain ints on either host. Windows has
 * no socketpair, so there the two ends meet through a short-lived loopback listener. A read or
 * write may move fewer bytes than asked, so a caller that needs a whole message has to loop.
 */
#include "support/local_link.h"

#ifdef _WIN32
#include <winsock2.h>

namespace {

SOCKET socket_of(int end) { return SOCKET(unsigned(end)); }

bool start_winsock() {
  // The static initialiser runs once per process, so later links reuse the first result, a failure
  // included.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

bool open_local_link(int ends[2]) {
  if (!start_winsock()) return false;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname then writes it into address for connect
  // to use.
  address.sin_port = 0;
  int length = sizeof address;
  SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 && listen(listener, 1) == 0) {
    a = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // One thread can make both ends, because the listen backlog completes the connection before
    // accept is called.
    if (a != INVALID_SOCKET && connect(a, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      b = accept(listener, nullptr, nullptr);
  }
  closesocket(listener);
  // b is valid only when each step above succeeded, so this one test covers them all.
  if (b == INVALID_SOCKET) {
    if (a != INVALID_SOCKET) closesocket(a);
    return false;
  }
  // Small messages go at once, as over a socket pair.
  const BOOL on = TRUE;
  setsockopt(a, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  setsockopt(b, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // Windows socket handles are kernel handles, whose values fit in 32 bits.
  ends[0] = int(unsigned(a));
  ends[1] = int(unsigned(b));
  return true;
}

void close_local_link(int end) {
  if (end >= 0) closesocket(socket_of(end));
}

long local_link_write(int end, const void* data, size_t n) {
  return send(socket_of(end), static_cast<const char*>(data), int(n), 0);
}

long local_link_read(int end, void* data, size_t n) {
  return recv(socket_of(end), static_cast<char*>(data), int(n), 0);
}

bool local_link_wait(int end, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_of(end), &readable);
  // 1,500 ms splits into 1 second and 500,000 microseconds.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

#else
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool open_local_link(int ends[2]) { return socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0; }

void close_local_link(int end) {
  if (end >= 0) close(end);
}

long local_link_write(int end, const void* data, size_t n) { return long(write(end, data, n)); }

long local_link_read(int end, void* data, size_t n) { return long(read(end, data, n)); }

bool local_link_wait(int end, int timeout_ms) {
  pollfd p{end, POLLIN, 0};
  // Testing POLLIN makes an error reported on its own answer false.
  return poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN);
}
#endif
