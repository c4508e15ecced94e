// Frames: one message's text behind a 4-byte big-endian length, nothing
// else, over a ByteStream. A payload is at most kMaxFrame bytes, checked
// before a byte is written and before a byte of the payload is read, and
// must be valid UTF-8. The module keeps no state and reads nothing ahead.
//
// The payload buffer grows with the bytes that actually arrive: an announced
// length reserves nothing by itself, so a peer announcing 8 MiB and sending
// nothing costs nothing.
//
// A reply larger than one frame may cross as pieces, once both sides have
// said at sign-in that they read them (protocol.h, "long_replies"): each
// piece is a frame whose header has its top bit set when more pieces
// follow, its low 31 bits giving the piece's length, itself at most
// kMaxFrame. The message is the pieces' payloads joined, at most
// kMaxPieced bytes, and is checked as UTF-8 whole (a piece may end inside a
// character). Every piece holds at least one byte: a writer never sends an
// empty one, and a reader that took them would loop for as long as a peer
// sends headers. A peer that never said so is sent single frames only, and
// a reader of single frames refuses a piece's header, naming the piece's
// own length.
//
// After a FrameError the stream's position is unknown; callers never use
// the stream again.
//
// Before pieces, a listing of more than about 16,000 transactions closed the
// connection. Crossing is now the floor of a long routed reply: 55 MB over
// loopback TLS take 430 ms (BM_TlsLongReplyFloor, under load), 4.2 times the
// host's own call that hands out a kept listing.
//
// A message in pieces is kept as blocks (Message, below): with an ok reply's
// value copied once out of them, the joined computer's peak for a 200 MiB
// reply of records fell from +400 MiB (the received text beside its copy)
// to +248 MiB (the value and about one block).
//
// A frame's body grows by doubling and is cleared once (a 500 kB reply had
// cleared about 2 MB, 64 KiB at a time before every 16 KiB TLS record), and a
// frame over 64 KiB sends its 4-byte header with its first 64 KiB rather than
// as a TLS record of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "net/stream.h"

namespace vk::net {

inline constexpr uint64_t kMaxFrame = 8'388'608;
// The most a message sent in pieces may hold: the largest reply a real
// budget makes with room to spare (the listing of 100,000 transactions is
// about 55 MB; this holds about 450,000), and a bound on what a host can
// make a joined computer hold. A reader may be given a smaller one.
inline constexpr uint64_t kMaxPieced = 268'435'456;
// In a piece's header: more pieces follow.
inline constexpr uint32_t kMorePieces = 0x8000'0000;

class FrameError : public base::Error {
 public:
  enum class Kind { Io, TooLarge, Truncated, NotText, BadPiece };

  // "connection error: {error}"
  static FrameError io(const StreamError& error);
  // "a message of {length} bytes exceeds the {limit} byte limit"
  static FrameError too_large(uint64_t length, uint64_t limit = kMaxFrame);
  // "the connection ended mid-message"
  static FrameError truncated();
  // "the message was not valid text"
  static FrameError not_text();
  // BadPiece: "a piece of {length} bytes of a longer message came where a
  // whole message was expected"
  static FrameError unexpected_piece(uint64_t length);
  // BadPiece: "a longer message held an empty piece"
  static FrameError empty_piece();

  Kind kind() const { return kind_; }
  // For Io: whether the underlying failure was a time-out.
  bool timed_out() const { return timed_out_; }
  // For Io: the stream's own text, without the prefix.
  const std::string& io_text() const { return io_text_; }
  // For TooLarge: the announced or offered length.
  uint64_t length() const { return length_; }

 private:
  FrameError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind_;
  bool timed_out_ = false;
  std::string io_text_;
  uint64_t length_ = 0;
};

// Reads exactly one frame. Throws FrameError; BadPiece for the header of a
// piece (the "more follows" bit and a piece's length).
std::string read_frame(ByteStream& stream);

// Writes exactly one frame and flushes: header and payload in one write
// up to 64 KiB, in two above. Throws FrameError;
// TooLarge before anything is written.
void write_frame(ByteStream& stream, std::string_view payload);

// Reads one message sent as a single frame or in pieces. Throws FrameError:
// TooLarge for a piece over kMaxFrame, and for pieces over `limit` in all as
// soon as a header announces the piece that passes it (none of that piece
// is read); BadPiece for an empty piece.
std::string read_pieced(ByteStream& stream, uint64_t limit = kMaxPieced);

// Where read_message puts a message's bytes as they come: the sink gives
// room for the next of them and is told how many arrived, so that a reader
// can read a long message while it is still arriving (net/listing_stream.h)
// and need not hold it whole. The frame reader keeps every check and limit
// of its own; a sink only stores.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Room for at least one and at most `wanted` (at least 1) of the
  // message's next bytes.
  virtual char* room(size_t wanted, size_t& given) = 0;
  // The first n bytes of the room last given now hold the next bytes.
  virtual void filled(size_t n) = 0;
};

// A message read in pieces, kept as blocks of about kMessageBlock bytes in
// the order they came, so that a reader that keeps a large message elsewhere
// (an ok reply's value, protocol.h) copies it there once and never holds it
// twice: a growing buffer holds its old and new room each time it doubles,
// and a message copied out whole stays alive beside its copy. A block is
// large enough to be handed back to the system when freed, not kept by the
// allocator, so taking the message out frees it as it goes.
class Message final : public MessageSink {
 public:
  Message() = default;
  explicit Message(std::string whole);

  uint64_t size() const { return size_; }
  // Whether the message begins or ends with s (at most its size).
  bool starts_with(std::string_view s) const;
  bool ends_with(std::string_view s) const;
  // Hands the bytes from `from` to `to_end` short of the end to write, in
  // order, freeing each block once handed on. The message is empty after.
  template <class Write>
  void drain(size_t from, size_t to_end, Write write) {
    const uint64_t end = size_ - std::min<uint64_t>(size_, to_end);
    uint64_t at = 0;
    for (std::string& block : blocks_) {
      const uint64_t begin = at;
      at += block.size();
      const uint64_t lo = std::max<uint64_t>(begin, from), hi = std::min<uint64_t>(at, end);
      if (lo < hi) write(block.data() + (lo - begin), static_cast<size_t>(hi - lo));
      std::string().swap(block);
    }
    blocks_.clear();
    size_ = 0;
  }
  // The whole text, joined into room of its size. Throws FrameError
  // (NotText) for a text that is not valid UTF-8. The message is empty after.
  std::string text();

  char* room(size_t wanted, size_t& given) override;
  void filled(size_t n) override;
  // Gives back the room the last block has beyond what arrived.
  void close();

 private:
  std::vector<std::string> blocks_;
  uint64_t size_ = 0;
  size_t last_used_ = 0;  // of the last block, while it is being filled
};

// Above glibc's largest threshold for handing a freed block to the system.
inline constexpr uint64_t kMessageBlock = uint64_t{32} << 20;

// Reads one message as read_pieced does, with its errors, except that its
// text is not yet checked as UTF-8 (Message::text checks it; a reader that
// drains it checks what it keeps).
Message read_message(ByteStream& stream, uint64_t limit = kMaxPieced);

// The same reading, with the same errors, each byte handed to `sink` as it
// arrives; where it throws, the sink holds what had arrived by then.
void read_message(ByteStream& stream, uint64_t limit, MessageSink& sink);

// Writes the payload as a single frame when it fits in one, else in pieces
// of kMaxFrame bytes, and flushes once. Throws FrameError; TooLarge (with
// the kMaxPieced limit) before anything is written.
void write_pieced(ByteStream& stream, std::string_view payload);

// The same for a payload that lies in several places (a reply's envelope
// around a long value), written from where it lies: the same bytes on the
// wire as for the payload joined.
void write_pieced(ByteStream& stream, std::span<const std::string_view> payload);

}  // namespace vk::net
