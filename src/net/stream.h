// ByteStream: the blocking byte stream that frames travel over, a TLS stream
// (tls.h) or, in tests, a plain socket.
//
// read_some reads at least one byte into the buffer and answers how many, 0
// at the end of the stream; write_some writes at least one byte and answers
// how many; flush hands what is buffered to the socket. A failure throws
// StreamError. Interrupted system calls are repeated inside, never reported.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace vk::net {

class StreamError : public base::Error {
 public:
  // TimedOut: the socket's read or write time-out passed (the system's
  // "timed out" and "would block" answers).
  enum class Kind { TimedOut, Other };
  StreamError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual size_t read_some(char* buffer, size_t size) = 0;
  virtual size_t write_some(const char* data, size_t size) = 0;
  virtual void flush() = 0;
};

// A stream over a socket (or any file descriptor) that it does not own.
class FdStream : public ByteStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  size_t read_some(char* buffer, size_t size) override;
  size_t write_some(const char* data, size_t size) override;
  void flush() override {}

 private:
  int fd_;
};

// The StreamError for a failed system call with this errno.
StreamError stream_error_from_errno(int err);

}  // namespace vk::net
