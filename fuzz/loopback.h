// What the sharing targets share: TCP on 127.0.0.1 only, with time-outs so
// that a peer that stops answering shows as a fault instead of a hang, and
// frames laid out by hand (so that their payloads may be anything).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/stream.h"
#include "statement_rows.h"

namespace vk::fuzz {

inline void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A socket connected to 127.0.0.1:port; aborts when that fails, saying
// which step failed and the system's reason (out of descriptors, refused).
inline int dial_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fault(("cannot make a socket: " + std::string(std::strerror(errno))).c_str());
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    const int err = errno;
    fault(("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(err))
              .c_str());
  }
  return fd;
}

// A listening socket on 127.0.0.1 and its port; aborts when that fails.
inline int listen_loopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    fault("cannot listen on 127.0.0.1");
  port = ntohs(a.sin_port);
  return fd;
}

// The payload behind its 4-byte big-endian length, as a frame carries it.
inline std::string framed(std::string_view payload) {
  const auto n = static_cast<uint32_t>(payload.size());
  std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  out.append(payload);
  return out;
}

// Raw bytes cut where the frames they announce end: every whole frame, then
// what is left (an unfinished frame, or nothing). At most `most` pieces; the
// rest goes into the last.
inline std::vector<std::string_view> frame_pieces(std::string_view bytes, size_t most) {
  std::vector<std::string_view> pieces;
  while (!bytes.empty() && pieces.size() + 1 < most && bytes.size() >= 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint64_t n = (uint64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    if (bytes.size() - 4 < n) break;
    pieces.push_back(bytes.substr(0, 4 + n));
    bytes.remove_prefix(4 + n);
  }
  if (!bytes.empty()) pieces.push_back(bytes);
  return pieces;
}

// Writes every byte and flushes; false when the stream fails.
inline bool send_all(net::ByteStream& stream, std::string_view bytes) {
  try {
    while (!bytes.empty()) bytes.remove_prefix(stream.write_some(bytes.data(), bytes.size()));
    stream.flush();
    return true;
  } catch (const net::StreamError&) {
    return false;
  }
}

}  // namespace vk::fuzz
