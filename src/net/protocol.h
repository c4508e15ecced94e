// The two message types of the LAN protocol and their JSON text, one message
// per frame (frame.h).
//
// Both are objects tagged by "type". Encoding writes "type" first, then the
// kind's members in the order of the structs below, as compact JSON; absent
// optional members are left out, except retry_after_secs, which is written
// as null. Text that is not valid UTF-8 is written with U+FFFD, so encoding
// never fails.
//
// Decoding (json_reader.h for the text itself): "type" may stand anywhere;
// a missing or repeated member, a member of the wrong JSON type and an
// unknown kind are refused with the reader's texts ("missing field `x`",
// "duplicate field `x`", "unknown variant `x`, expected one of `a`, `b`"),
// each followed by the position; members a kind does not list are ignored;
// an optional member that is null reads as absent. Failures throw
// models::DecodeError.
//
// describe() renders a ServerMessage for people ("Refused { sentence: ...,
// retry_after_secs: None }"); it never shows the value of a device token or
// a watch ticket.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "boundary/mark.h"
#include "boundary/request.h"
#include "boundary/response.h"
#include "models/written_json.h"
#include "net/frame.h"

namespace vk::net::protocol {

// Sent by a joining or joined computer.
struct Pair {
  std::string proof;
  std::string label;
  std::optional<std::string> replaces;  // secret: an earlier device token
  bool operator==(const Pair&) const = default;
};
struct Authenticate {
  std::string device_token;  // secret
  std::string login;
  std::string password;  // secret
  // This computer reads replies sent in pieces (frame.h). Written only when
  // true; an older host ignores it and sends single frames.
  bool long_replies = false;
  bool operator==(const Authenticate&) const = default;
};
struct Invoke {
  boundary::Request request;
};
struct Watch {
  std::string ticket;  // secret
  // The watching computer will send a sign of life (an empty frame) after
  // each nudge, if the host says in Watching that it reads them. Written
  // only when true; older hosts ignore it.
  bool keep_alive = false;
  bool operator==(const Watch&) const = default;
};
using ClientMessage = std::variant<Pair, Authenticate, Invoke, Watch>;

// Sent by the host.
struct Paired {
  std::string device_token;  // secret
  // Lets the joining computer check that the host knew the code too
  // (pairing::host_proof): it refuses a pairing without it. Left out of the
  // text when absent; older readers ignore it.
  std::optional<std::string> host_proof;
  bool operator==(const Paired&) const = default;
};
struct Authenticated {
  std::string display_name;
  bool is_owner = false;
  std::optional<std::string> watch_ticket;  // secret
  std::optional<std::string> host_computer;
  // The host will send replies larger than a frame in pieces, as the
  // computer signing in said it reads them. Written only when true.
  bool long_replies = false;
  bool operator==(const Authenticated&) const = default;
};
struct Watching {
  // The host reads the watching computer's signs of life, and ends the
  // watch when they stop. Written only when true; older readers ignore it.
  bool keep_alive = false;
  bool operator==(const Watching&) const = default;
};
struct Nudge {
  boundary::Mark mark;
  bool operator==(const Nudge&) const = default;
};
struct Reply {
  boundary::Response response;
};
struct Refused {
  std::string sentence;
  std::optional<uint64_t> retry_after_secs;
  bool operator==(const Refused&) const = default;
};
using ServerMessage = std::variant<Paired, Authenticated, Watching, Nudge, Reply, Refused>;

std::string encode(const ClientMessage& message);
std::string encode(const ServerMessage& message);

ClientMessage decode_client(std::string_view text);
// An ok reply as the host writes it (compact, its envelope's members in
// their usual order) keeps its value as the host's text, a written value
// (models/written_json.h), once is_compact_json has found it well formed
// and no deeper than a message may be: its readers copy the text on as it
// stands, so no tree of it is built here. Any other text is read in full,
// with the same result or the same fault as ever. A reader that asks for
// other forms than the plain text (the window, which packs every reply from
// a tree) has it read as a tree.
ServerMessage decode_server(std::string_view text,
                            models::WrittenForms forms = models::WrittenForms::Plain);

// The same for a message as it was read (frame.h): an ok reply for the
// plain text has its value copied once out of the message into the written
// value, each block freed as it goes, so the reply is held about once, not
// as the received text beside its copy. Throws FrameError (NotText) for a
// text that is not valid UTF-8, before anything is decoded; the message is
// empty after.
ServerMessage decode_server(Message&& message,
                            models::WrittenForms forms = models::WrittenForms::Plain);

// A message's text as it is to be written (write_pieced): the bytes encode
// gives, either as one string or, for an ok reply whose value is written
// ahead and long (the whole listing: tens of megabytes), as the envelope
// around the value's text where it lies in the reply, which is kept
// meanwhile rather than copied into the envelope.
class OutgoingText {
 public:
  OutgoingText() = default;
  explicit OutgoingText(std::string whole) : whole_(std::move(whole)) {}
  static OutgoingText of(ServerMessage message);

  uint64_t size() const;
  // The text's parts in order (unused ones empty).
  std::array<std::string_view, 3> parts() const;

 private:
  std::string whole_;
  std::optional<boundary::Response> reply_;  // whose value's text is the middle part
};

// The text an ok reply is written in around its value (compact, as above):
// what comes before the value and what after it. A reader of long replies
// that meets the first may read the value as it arrives.
std::string_view ok_reply_head();
std::string_view ok_reply_tail();

std::string describe(const ServerMessage& message);

}  // namespace vk::net::protocol
