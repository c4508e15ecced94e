// What a peer sends over the LAN: the bytes read as one frame and as a
// message in pieces (a host's long reply), and the text
// decoded as either message type, each decoded message encoded again and
// read back. Refusals are FrameError and DecodeError; anything else
// escaping, or an encoded message that does not read back, is a fault. The
// text is also read as the value of an ok reply, both as the window's
// process reads it (a tree) and as other processes do (the host's text kept
// once scanned, from its text or from the message as it was read): all must
// give the same value or the same fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "base/utf8.h"
#include "models/record_codec.h"
#include "models/written_json.h"
#include "net/frame.h"
#include "net/protocol.h"

namespace {

namespace proto = vk::net::protocol;

// The input as a stream that ends where the input ends.
class Bytes : public vk::net::ByteStream {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  size_t read_some(char* buffer, size_t size) override {
    const size_t n = std::min(size, data_.size());
    std::memcpy(buffer, data_.data(), n);
    data_.remove_prefix(n);
    return n;
  }
  size_t write_some(const char*, size_t size) override { return size; }
  void flush() override {}

 private:
  std::string_view data_;
};

template <class Decode>
void decode_twice(std::string_view text, Decode decode) {
  try {
    auto message = decode(text);
    (void)proto::encode(message);
    if constexpr (std::is_same_v<decltype(message), proto::ServerMessage>)
      (void)proto::describe(message);
    (void)decode(proto::encode(message));  // a refusal here escapes: a fault
  } catch (const vk::models::DecodeError&) {
  }
}

// The value read from an ok reply's text, or the fault, with packed texts
// wanted (the window) or not.
std::string outcome(std::string_view text, bool packed_wanted) {
  const vk::models::WrittenForms forms =
      packed_wanted ? vk::models::WrittenForms::Packed : vk::models::WrittenForms::Plain;
  std::string result;
  try {
    proto::ServerMessage message = proto::decode_server(text, forms);
    if (auto* reply = std::get_if<proto::Reply>(&message); reply && reply->response.is_ok())
      result = "value " + vk::models::tree_of(reply->response.ordered_value()).dump();
    else
      result = "message " + proto::encode(message);
  } catch (const vk::models::DecodeError& e) {
    result = std::string("fault ") + e.what();
  }
  return result;
}

// The same, from the message as the client reads it (its value copied out
// of the blocks), which refuses text that is not UTF-8 itself.
std::string arrived(std::string_view text) {
  std::string result;
  try {
    proto::ServerMessage message = proto::decode_server(vk::net::Message(std::string(text)));
    if (auto* reply = std::get_if<proto::Reply>(&message); reply && reply->response.is_ok())
      result = "value " + vk::models::tree_of(reply->response.ordered_value()).dump();
    else
      result = "message " + proto::encode(message);
  } catch (const vk::models::DecodeError& e) {
    result = std::string("fault ") + e.what();
  } catch (const vk::net::FrameError&) {
    result = "not text";
  }
  return result;
}

void same_either_way(std::string_view value) {
  std::string text = R"({"type":"reply","response":{"status":"ok","value":)";
  text.append(value);
  text.append("}}");
  const std::string kept = outcome(text, false);
  if (kept != outcome(text, true)) std::abort();
  if (arrived(text) != (vk::base::is_valid_utf8(text) ? kept : "not text")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    Bytes stream(text);
    (void)vk::net::read_frame(stream);
  } catch (const vk::net::FrameError&) {
  }
  try {
    Bytes stream(text);
    (void)vk::net::read_pieced(stream);
  } catch (const vk::net::FrameError&) {
  }
  try {
    Bytes stream(text);
    (void)proto::decode_server(vk::net::read_message(stream));
  } catch (const vk::net::FrameError&) {
  } catch (const vk::models::DecodeError&) {
  }
  decode_twice(text, [](std::string_view t) { return proto::decode_server(t); });
  decode_twice(text, [](std::string_view t) { return proto::decode_client(t); });
  same_either_way(text);
  return 0;
}
