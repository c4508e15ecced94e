#include "net/stream.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vk::net {

StreamError stream_error_from_errno(int err) {
  const bool timed_out = err == EAGAIN || err == EWOULDBLOCK || err == ETIMEDOUT;
  return StreamError(timed_out ? StreamError::Kind::TimedOut : StreamError::Kind::Other,
                     std::strerror(err));
}

size_t FdStream::read_some(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    throw stream_error_from_errno(errno);
  }
}

size_t FdStream::write_some(const char* data, size_t size) {
  for (;;) {
    // send with MSG_NOSIGNAL where the descriptor is a socket, so a closed
    // peer is an error and not a SIGPIPE; plain write for anything else.
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    throw stream_error_from_errno(errno);
  }
}

}  // namespace vk::net
