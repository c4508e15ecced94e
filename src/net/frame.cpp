#include "net/frame.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace vk::net {
namespace {

// How much one read asks for at most. The buffer grows by what arrived, so
// memory follows the bytes the peer really sent.
constexpr size_t kChunk = 64 * 1024;

// Messages up to this size are written together with their header; larger
// ones are not copied for it.
constexpr size_t kJoinedWrite = 64 * 1024;

void read_exactly(ByteStream& stream, char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    size_t n;
    try {
      n = stream.read_some(out + got, size - got);
    } catch (const StreamError& e) {
      throw FrameError::io(e);
    }
    if (n == 0) throw FrameError::truncated();
    got += n;
  }
}

void write_all(ByteStream& stream, const char* data, size_t size) {
  try {
    while (size > 0) {
      const size_t n = stream.write_some(data, size);
      data += n;
      size -= n;
    }
  } catch (const StreamError& e) {
    throw FrameError::io(e);
  }
}

}  // namespace

FrameError FrameError::io(const StreamError& error) {
  FrameError e(Kind::Io, std::string("connection error: ") + error.what());
  e.timed_out_ = error.kind() == StreamError::Kind::TimedOut;
  e.io_text_ = error.what();
  return e;
}

FrameError FrameError::too_large(uint64_t length) {
  FrameError e(Kind::TooLarge, "a message of " + std::to_string(length) + " bytes exceeds the " +
                                   std::to_string(kMaxFrame) + " byte limit");
  e.length_ = length;
  return e;
}

FrameError FrameError::truncated() {
  return FrameError(Kind::Truncated, "the connection ended mid-message");
}

FrameError FrameError::not_text() {
  return FrameError(Kind::NotText, "the message was not valid text");
}

std::string read_frame(ByteStream& stream) {
  std::array<unsigned char, 4> header{};
  read_exactly(stream, reinterpret_cast<char*>(header.data()), header.size());
  const uint64_t length = uint64_t{header[0]} << 24 | uint64_t{header[1]} << 16 |
                          uint64_t{header[2]} << 8 | uint64_t{header[3]};
  if (length > kMaxFrame) throw FrameError::too_large(length);

  std::string payload;
  while (payload.size() < length) {
    const size_t want = std::min<size_t>(kChunk, length - payload.size());
    const size_t at = payload.size();
    payload.resize(at + want);
    size_t n;
    try {
      n = stream.read_some(payload.data() + at, want);
    } catch (const StreamError& e) {
      throw FrameError::io(e);
    }
    if (n == 0) throw FrameError::truncated();
    payload.resize(at + n);
  }
  if (!base::is_valid_utf8(payload)) throw FrameError::not_text();
  return payload;
}

void write_frame(ByteStream& stream, std::string_view payload) {
  if (payload.size() > kMaxFrame) throw FrameError::too_large(payload.size());
  const auto n = static_cast<uint32_t>(payload.size());
  const std::array<char, 4> header{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                   static_cast<char>(n >> 8), static_cast<char>(n)};
  if (payload.size() <= kJoinedWrite) {
    // One write, so a message leaves as one TLS record and one segment: a
    // header on its own costs a record, a system call on each side and, on
    // the reading side, one more wake-up.
    std::string joined;
    joined.reserve(header.size() + payload.size());
    joined.append(header.data(), header.size());
    joined.append(payload);
    write_all(stream, joined.data(), joined.size());
  } else {
    write_all(stream, header.data(), header.size());
    write_all(stream, payload.data(), payload.size());
  }
  try {
    stream.flush();
  } catch (const StreamError& e) {
    throw FrameError::io(e);
  }
}

}  // namespace vk::net
