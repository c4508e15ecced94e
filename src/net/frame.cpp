#include "net/frame.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace vk::net {
namespace {

// The first room a message's body gets. The buffer then grows with what
// arrived, so memory follows the bytes the peer really sent.
constexpr size_t kChunk = 64 * 1024;

// How much of a message is written together with its header.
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

FrameError FrameError::too_large(uint64_t length, uint64_t limit) {
  FrameError e(Kind::TooLarge, "a message of " + std::to_string(length) + " bytes exceeds the " +
                                   std::to_string(limit) + " byte limit");
  e.length_ = length;
  return e;
}

FrameError FrameError::truncated() {
  return FrameError(Kind::Truncated, "the connection ended mid-message");
}

FrameError FrameError::not_text() {
  return FrameError(Kind::NotText, "the message was not valid text");
}

FrameError FrameError::unexpected_piece(uint64_t length) {
  FrameError e(Kind::BadPiece, "a piece of " + std::to_string(length) +
                                   " bytes of a longer message came where a whole message was "
                                   "expected");
  e.length_ = length;
  return e;
}

FrameError FrameError::empty_piece() {
  return FrameError(Kind::BadPiece, "a longer message held an empty piece");
}

namespace {

uint32_t read_header(ByteStream& stream) {
  std::array<unsigned char, 4> header{};
  read_exactly(stream, reinterpret_cast<char*>(header.data()), header.size());
  return uint32_t{header[0]} << 24 | uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 |
         uint32_t{header[3]};
}

// Appends length bytes of the stream to payload.
void read_body(ByteStream& stream, std::string& payload, uint64_t length) {
  const size_t start = payload.size();
  const size_t end = start + length;
  size_t got = start;
  while (got < end) {
    // The room grows by doubling once it is full, so it stays within twice
    // what arrived, and each byte of it is cleared once, not once per read.
    if (got == payload.size())
      payload.resize(std::min<uint64_t>(end, std::max(kChunk, 2 * payload.size())));
    size_t n;
    try {
      n = stream.read_some(payload.data() + got, payload.size() - got);
    } catch (const StreamError& e) {
      throw FrameError::io(e);
    }
    if (n == 0) throw FrameError::truncated();
    got += n;
  }
}

void write_one(ByteStream& stream, std::string_view payload, uint32_t header_bits) {
  const uint32_t n = static_cast<uint32_t>(payload.size()) | header_bits;
  const std::array<char, 4> header{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                   static_cast<char>(n >> 8), static_cast<char>(n)};
  // The header leaves in one write with the start of the message, so it
  // never goes as a TLS record of its own (a record, a system call on each
  // side and, on the reading side, one more wake-up); the rest of a larger
  // message follows without being copied.
  const std::string_view first = payload.substr(0, kJoinedWrite);
  std::string joined;
  joined.reserve(header.size() + first.size());
  joined.append(header.data(), header.size());
  joined.append(first);
  write_all(stream, joined.data(), joined.size());
  if (payload.size() > first.size())
    write_all(stream, payload.data() + first.size(), payload.size() - first.size());
}

void flush(ByteStream& stream) {
  try {
    stream.flush();
  } catch (const StreamError& e) {
    throw FrameError::io(e);
  }
}

}  // namespace

std::string read_frame(ByteStream& stream) {
  const uint32_t header = read_header(stream);
  // A piece a writer could have sent is named with its own length; any
  // other header is a length, over the limit.
  if ((header & kMorePieces) && (header & ~kMorePieces) <= kMaxFrame)
    throw FrameError::unexpected_piece(header & ~kMorePieces);
  const uint64_t length = header;
  if (length > kMaxFrame) throw FrameError::too_large(length);
  std::string payload;
  read_body(stream, payload, length);
  if (!base::is_valid_utf8(payload)) throw FrameError::not_text();
  return payload;
}

Message::Message(std::string whole) : size_(whole.size()), last_used_(whole.size()) {
  blocks_.push_back(std::move(whole));
}

bool Message::starts_with(std::string_view s) const {
  if (s.size() > size_) return false;
  for (const std::string& block : blocks_) {
    if (s.empty()) break;
    const size_t n = std::min(s.size(), block.size());
    if (std::string_view(block).substr(0, n) != s.substr(0, n)) return false;
    s.remove_prefix(n);
  }
  return true;
}

bool Message::ends_with(std::string_view s) const {
  if (s.size() > size_) return false;
  for (auto it = blocks_.rbegin(); it != blocks_.rend() && !s.empty(); ++it) {
    const size_t n = std::min(s.size(), it->size());
    if (std::string_view(*it).substr(it->size() - n) != s.substr(s.size() - n)) return false;
    s.remove_suffix(n);
  }
  return true;
}

std::string Message::text() {
  std::string whole;
  if (blocks_.size() == 1) {
    whole = std::move(blocks_[0]);
    blocks_.clear();
    size_ = 0;
  } else {
    whole.reserve(size_);
    drain(0, 0, [&](const char* data, size_t n) { whole.append(data, n); });
  }
  if (!base::is_valid_utf8(whole)) throw FrameError::not_text();
  return whole;
}

char* Message::room(size_t wanted, size_t& given) {
  if (blocks_.empty() || last_used_ >= kMessageBlock) {
    close();
    blocks_.emplace_back();
    last_used_ = 0;
  }
  std::string& block = blocks_.back();
  // The room grows by doubling once it is full, so it stays within twice
  // what arrived, and each byte of it is cleared once, not once per read.
  if (last_used_ == block.size())
    block.resize(last_used_ + std::min<uint64_t>(wanted, std::max(kChunk, block.size())));
  given = block.size() - last_used_;
  return block.data() + last_used_;
}

void Message::filled(size_t n) {
  last_used_ += n;
  size_ += n;
}

void Message::close() {
  if (!blocks_.empty()) blocks_.back().resize(last_used_);
}

void read_message(ByteStream& stream, uint64_t limit, MessageSink& sink) {
  uint64_t total = 0;
  for (bool first = true;; first = false) {
    const uint32_t header = read_header(stream);
    const uint64_t length = header & ~kMorePieces;
    if (length > kMaxFrame) throw FrameError::too_large(length);
    // Only a message that is one empty frame may hold no bytes.
    if (length == 0 && (!first || (header & kMorePieces))) throw FrameError::empty_piece();
    if (total + length > limit) throw FrameError::too_large(total + length, limit);
    for (uint64_t left = length; left > 0;) {
      size_t given = 0;
      char* at = sink.room(static_cast<size_t>(left), given);
      size_t n;
      try {
        n = stream.read_some(at, std::min<uint64_t>(given, left));
      } catch (const StreamError& e) {
        throw FrameError::io(e);
      }
      if (n == 0) throw FrameError::truncated();
      sink.filled(n);
      left -= n;
    }
    total += length;
    if (!(header & kMorePieces)) break;
  }
}

Message read_message(ByteStream& stream, uint64_t limit) {
  Message message;
  read_message(stream, limit, message);
  message.close();
  return message;
}

std::string read_pieced(ByteStream& stream, uint64_t limit) {
  return read_message(stream, limit).text();
}

void write_frame(ByteStream& stream, std::string_view payload) {
  if (payload.size() > kMaxFrame) throw FrameError::too_large(payload.size());
  write_one(stream, payload, 0);
  flush(stream);
}

void write_pieced(ByteStream& stream, std::span<const std::string_view> payload) {
  uint64_t left = 0;
  for (const std::string_view part : payload) left += part.size();
  if (left > kMaxPieced) throw FrameError::too_large(left, kMaxPieced);
  // Each piece's header leaves with the piece's first 64 KiB, as write_one
  // writes it; the rest of the piece is written from where it lies.
  size_t part = 0, at = 0;
  std::string joined;
  do {
    const uint64_t length = std::min<uint64_t>(left, kMaxFrame);
    left -= length;
    const uint32_t n = static_cast<uint32_t>(length) | (left > 0 ? kMorePieces : 0);
    joined = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
              static_cast<char>(n)};
    bool head_written = false;
    for (uint64_t due = length; due > 0;) {
      while (at == payload[part].size()) {
        ++part;
        at = 0;
      }
      const char* data = payload[part].data() + at;
      size_t take = static_cast<size_t>(std::min<uint64_t>(due, payload[part].size() - at));
      at += take;
      due -= take;
      if (!head_written) {
        const size_t head = std::min(take, 4 + kJoinedWrite - joined.size());
        joined.append(data, head);
        data += head;
        take -= head;
        if (joined.size() < 4 + kJoinedWrite && due > 0) continue;
        write_all(stream, joined.data(), joined.size());
        head_written = true;
      }
      if (take > 0) write_all(stream, data, take);
    }
    if (!head_written) write_all(stream, joined.data(), joined.size());
  } while (left > 0);
  flush(stream);
}

void write_pieced(ByteStream& stream, std::string_view payload) {
  write_pieced(stream, std::span<const std::string_view>(&payload, 1));
}

}  // namespace vk::net
