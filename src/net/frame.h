// Frames: one message's text behind a 4-byte big-endian length, nothing
// else, over a ByteStream. A payload is at most kMaxFrame bytes, checked
// before a byte is written and before a byte of the payload is read, and
// must be valid UTF-8. The module keeps no state and reads nothing ahead.
//
// The payload buffer grows with the bytes that actually arrive: an announced
// length reserves nothing by itself, so a peer announcing 8 MiB and sending
// nothing costs nothing.
//
// After a FrameError the stream's position is unknown; callers never use
// the stream again.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/stream.h"

namespace vk::net {

inline constexpr uint64_t kMaxFrame = 8'388'608;

class FrameError : public std::runtime_error {
 public:
  enum class Kind { Io, TooLarge, Truncated, NotText };

  // "connection error: {error}"
  static FrameError io(const StreamError& error);
  // "a message of {length} bytes exceeds the 8388608 byte limit"
  static FrameError too_large(uint64_t length);
  // "the connection ended mid-message"
  static FrameError truncated();
  // "the message was not valid text"
  static FrameError not_text();

  Kind kind() const { return kind_; }
  // For Io: whether the underlying failure was a time-out.
  bool timed_out() const { return timed_out_; }
  // For Io: the stream's own text, without the prefix.
  const std::string& io_text() const { return io_text_; }
  // For TooLarge: the announced or offered length.
  uint64_t length() const { return length_; }

 private:
  FrameError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind_;
  bool timed_out_ = false;
  std::string io_text_;
  uint64_t length_ = 0;
};

// Reads exactly one frame. Throws FrameError.
std::string read_frame(ByteStream& stream);

// Writes exactly one frame and flushes: header and payload in one write
// up to 64 KiB, in two above. Throws FrameError;
// TooLarge before anything is written.
void write_frame(ByteStream& stream, std::string_view payload);

}  // namespace vk::net
