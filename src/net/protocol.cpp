/*
 * Turns client and server messages into JSON text and back, each an object whose "type" member
 * names its kind. Encoding visits the variant and writes the members in a fixed order; decoding
 * parses the text, finds the kind's index in a list of names and reads the members through
 * Members, which shares one error position with decode_tagged. Ok replies have a shorter path both
 * ways: a fixed head and tail are put around, or cut from, the value's text. OutgoingText uses the
 * same frame to hand out a large reply in three pieces.
 */
#include "net/protocol.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/process_tuning.h"
#include "base/utf8.h"
#include "models/written_json.h"
#include "net/json_reader.h"

namespace vk::net::protocol {
namespace {

using models::DecodeError;
using models::Json;
using models::OrderedJson;

// Stands for the device token and the watch ticket in what describe returns.
constexpr const char* kHidden = "<hidden>";

// A reply's value may be written already (models/written_json.h).
std::string compact(const OrderedJson& o) { return models::dump_json(o); }

// An ok reply's frame, written around its value's text with no copy of the
// value's tree: the same text as the envelope built as a tree and dumped.
constexpr std::string_view kOkReplyHead = R"({"type":"reply","response":{"status":"ok","value":)";
// The first brace closes the response, the second the envelope.
constexpr std::string_view kOkReplyTail = "}}";
// How deep the value lies in that frame.
constexpr int kOkReplyValueDepth = 2;

std::string ok_reply_text(const OrderedJson& value) {
  std::string out;
  // A value written ahead (the whole listing: tens of megabytes) is copied
  // once into room made for it, not through every doubling of the text.
  const size_t size =
      kOkReplyHead.size() + models::written_plain(value).size() + kOkReplyTail.size();
  // The block must be allocated before advise_huge_pages is given its address, and the appends
  // stay inside it as long as the text is no longer than size.
  out.reserve(size);
  // Room larger than the allocator keeps (the whole listing) is fresh each
  // time: in huge pages, it is not faulted in 4 KiB at a time.
  if (size >= base::kFreshBlockBytes) base::advise_huge_pages(out.data(), out.capacity());
  out.append(kOkReplyHead);
  models::write_json(value, nlohmann::detail::output_adapter<char>(out));
  out.append(kOkReplyTail);
  return out;
}

// The value's text of an ok reply written as ok_reply_text writes it, when
// it is well formed; nullopt for every other text.
std::optional<std::string_view> ok_reply_value(std::string_view text) {
  // With the length checked first, the subtraction for the value's length cannot go below zero.
  if (text.size() < kOkReplyHead.size() + kOkReplyTail.size() || !text.starts_with(kOkReplyHead) ||
      !text.ends_with(kOkReplyTail))
    return std::nullopt;
  const std::string_view value =
      text.substr(kOkReplyHead.size(), text.size() - kOkReplyHead.size() - kOkReplyTail.size());
  // Head and tail alone prove nothing. A message with 1},"x":{}} after the head is valid JSON and
  // ends in the tail too, but the piece cut out would be 1},"x":{ and no value at all. Such a text
  // must go to the full parse.
  if (!is_compact_json(value, kOkReplyValueDepth)) return std::nullopt;
  return value;
}

// Appends without the ordered map's search: every message's member names are
// distinct.
void put(OrderedJson& o, const char* name, OrderedJson value) {
  // Works on the vector beneath the ordered map. get_ptr gives null for anything but an object, so
  // o must already be one, as tagged makes it; a name put twice would appear twice in the text.
  static_cast<OrderedJson::object_t::Container&>(*o.get_ptr<OrderedJson::object_t*>())
      .emplace_back(name, std::move(value));
}

OrderedJson tagged(const char* type) {
  OrderedJson o = OrderedJson::object();
  // The type goes in first, so it leads the text, just as it does in kOkReplyHead.
  put(o, "type", type);
  return o;
}

// Reads the members of one kind out of the outermost object, keeping the
// position of whatever it looks at for the error text.
class Members {
 public:
  // Both are references to locals of decode_tagged: a change to at_ here moves the position that
  // its catch block reports.
  Members(ParsedJson& parsed, size_t& at) : parsed_(parsed), at_(at) {}

  // Points into the parsed tree and not to a copy, which lets decode move a large reply value out
  // of it.
  OrderedJson* find(std::string_view name) {
    auto& o = parsed_.value;
    auto it = o.find(std::string(name));
    return it == o.end() ? nullptr : &*it;
  }

  // The member's value: required members refuse null like any other wrong
  // type; optional ones read null as absent.
  template <class T>
  std::optional<T> take(std::string_view name, bool optional = false) {
    // An absent member is no error here, even a required one; need raises that afterwards. A wrong
    // type in a present member is therefore reported before a missing member.
    OrderedJson* v = find(name);
    if (!v) return std::nullopt;
    // Set before decoding, so that a decode error names this member's end. The lookup is not
    // checked: read_json has to record an end for each member of the outermost object.
    at_ = parsed_.member_end.find(name)->second;
    if (optional && v->is_null()) return std::nullopt;
    return decode<T>(*v);
  }

  // Called once the present members were read, in declaration order.
  void need(std::string_view name, bool present) {
    if (present) return;
    // A missing member has no place of its own, so the error gets the end position. Callers
    // dereference their optionals right after need, which relies on missing_field throwing.
    at_ = parsed_.end;
    models::codec::missing_field(name);
  }

 private:
  template <class T>
  static T decode(OrderedJson& v) {
    // T picks the reader at compile time. The models' decoders take the sorted flavour of JSON,
    // hence the to_sorted in each branch but the ok reply's.
    if constexpr (std::is_same_v<T, boundary::Request>) {
      return boundary::Request::from_json(models::to_sorted(v));
    } else if constexpr (std::is_same_v<T, boundary::Response>) {
      // An ok reply, by far the most frequent message, keeps its value as
      // it was read: moved out, not copied through the sorted flavour.
      if (v.is_object()) {
        auto status = v.find("status");
        auto value = v.find("value");
        // The shortcut needs both the string "ok" and a value. Anything else, such as a status of
        // another type, goes on to from_json with v still untouched.
        if (status != v.end() && status->is_string() &&
            status->template get_ref<const std::string&>() == "ok" && value != v.end())
          return boundary::Response::ok(std::move(*value));
      }
      boundary::Response r = boundary::Response::from_json(models::to_sorted(v));
      // Keep the host's own member order inside the value.
      if (r.is_ok()) return boundary::Response::ok(*v.find("value"));
      return r;
    } else if constexpr (std::is_same_v<T, boundary::Mark>) {
      return models::decode<boundary::Mark>(models::to_sorted(v));
    } else {
      return models::Kind<T>::decode(models::to_sorted(v));
    }
  }

  ParsedJson& parsed_;
  size_t& at_;
};

// Reads the text, finds the kind among names and hands the members to
// read(kind index, members). Errors get the position suffix here.
template <class Message, class Read>
Message decode_tagged(std::string_view text, const char* enum_name,
                      const std::vector<std::string_view>& names, Read read) {
  // Outside the try block, so an error thrown by read_json itself passes through without a second
  // position being added.
  ParsedJson parsed = read_json(text);
  // Errors raised before any member is looked at, such as a text that is no object or has no type,
  // are reported at the end position.
  size_t at = parsed.end;
  try {
    if (!parsed.value.is_object())
      models::codec::invalid_type(models::to_sorted(parsed.value),
                                  std::string("internally tagged enum ") + enum_name);
    Members members(parsed, at);
    const OrderedJson* tag = members.find("type");
    if (!tag) models::codec::missing_field("type");
    // From here an error about the kind points at the type member; each later take moves the
    // position on to its own member.
    at = parsed.member_end.find(std::string_view("type"))->second;
    if (!tag->is_string())
      models::codec::invalid_type(models::to_sorted(*tag), "variant identifier");
    const auto& kind = tag->get_ref<const std::string&>();
    // The index found here is the number the read callbacks switch on, so the order of names and
    // the case labels must change together.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == kind) return read(i, members);
    models::codec::unknown_variant(kind, names);
  } catch (const DecodeError& e) {
    throw DecodeError(e.what() + parsed.position(at));
  }
}

// Going through the JSON writer escapes quotes and control characters: a"b comes out as "a\"b".
std::string quoted(const std::string& s) { return compact(OrderedJson(s)); }

template <class T>
std::string optional_text(const std::optional<T>& v, bool hidden = false) {
  // A hidden value still shows whether it was there: None when absent, Some(<hidden>) when
  // present.
  if (!v) return "None";
  if (hidden) return std::string("Some(") + kHidden + ")";
  if constexpr (std::is_same_v<T, std::string>)
    return "Some(" + quoted(*v) + ")";
  else
    return "Some(" + std::to_string(*v) + ")";
}

}  // namespace

std::string encode(const ClientMessage& message) {
  return std::visit(
      [](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        OrderedJson o;
        if constexpr (std::is_same_v<M, Pair>) {
          o = tagged("pair");
          put(o, "proof", m.proof);
          put(o, "label", m.label);
          // Left out when absent, as are the false flags below. decode_client reads a missing
          // optional member as nullopt or false, so nothing is lost.
          if (m.replaces) put(o, "replaces", *m.replaces);
        } else if constexpr (std::is_same_v<M, Authenticate>) {
          o = tagged("authenticate");
          put(o, "device_token", m.device_token);
          put(o, "login", m.login);
          put(o, "password", m.password);
          if (m.long_replies) put(o, "long_replies", true);
        } else if constexpr (std::is_same_v<M, Invoke>) {
          o = tagged("invoke");
          put(o, "request", m.request.to_json());
        } else {
          o = tagged("watch");
          put(o, "ticket", m.ticket);
          if (m.keep_alive) put(o, "keep_alive", true);
        }
        return compact(o);
      },
      message);
}

std::string encode(const ServerMessage& message) {
  return std::visit(
      [](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        OrderedJson o;
        if constexpr (std::is_same_v<M, Paired>) {
          o = tagged("paired");
          put(o, "device_token", m.device_token);
          if (m.host_proof) put(o, "host_proof", *m.host_proof);
        } else if constexpr (std::is_same_v<M, Authenticated>) {
          o = tagged("authenticated");
          put(o, "display_name", m.display_name);
          put(o, "is_owner", m.is_owner);
          if (m.watch_ticket) put(o, "watch_ticket", *m.watch_ticket);
          if (m.host_computer) put(o, "host_computer", *m.host_computer);
          if (m.long_replies) put(o, "long_replies", true);
        } else if constexpr (std::is_same_v<M, Watching>) {
          o = tagged("watching");
          if (m.keep_alive) put(o, "keep_alive", true);
        } else if constexpr (std::is_same_v<M, Nudge>) {
          o = tagged("nudge");
          put(o, "mark", models::encode(m.mark));
        } else if constexpr (std::is_same_v<M, Reply>) {
          // Returns from the visitor at once, with no envelope tree built; only refusals go
          // through to_json below.
          if (m.response.is_ok()) return ok_reply_text(m.response.ordered_value());
          o = tagged("reply");
          put(o, "response", m.response.to_json());
        } else {
          o = tagged("refused");
          put(o, "sentence", m.sentence);
          // Written as null when absent, where other optional members are left out. decode_server
          // takes both forms as nullopt.
          put(o, "retry_after_secs",
              m.retry_after_secs ? OrderedJson(*m.retry_after_secs) : OrderedJson(nullptr));
        }
        return compact(o);
      },
      message);
}

ClientMessage decode_client(std::string_view text) {
  // The positions are the case numbers below: pair is 0, authenticate 1, invoke 2, and watch falls
  // to default.
  static const std::vector<std::string_view> kNames{"pair", "authenticate", "invoke", "watch"};
  return decode_tagged<ClientMessage>(
      text, "ClientMessage", kNames, [](size_t kind, Members& m) -> ClientMessage {
        switch (kind) {
          case 0: {
            // All members are taken before the first need, and need is called in declaration
            // order: with both proof and label absent, the error names proof.
            auto proof = m.take<std::string>("proof");
            auto label = m.take<std::string>("label");
            auto replaces = m.take<std::string>("replaces", true);
            m.need("proof", proof.has_value());
            m.need("label", label.has_value());
            return Pair{std::move(*proof), std::move(*label), std::move(replaces)};
          }
          case 1: {
            auto token = m.take<std::string>("device_token");
            auto login = m.take<std::string>("login");
            auto password = m.take<std::string>("password");
            auto long_replies = m.take<bool>("long_replies", true);
            m.need("device_token", token.has_value());
            m.need("login", login.has_value());
            m.need("password", password.has_value());
            return Authenticate{std::move(*token), std::move(*login), std::move(*password),
                                long_replies.value_or(false)};
          }
          case 2: {
            auto request = m.take<boundary::Request>("request");
            m.need("request", request.has_value());
            return Invoke{std::move(*request)};
          }
          default: {
            auto ticket = m.take<std::string>("ticket");
            auto keep_alive = m.take<bool>("keep_alive", true);
            m.need("ticket", ticket.has_value());
            return Watch{std::move(*ticket), keep_alive.value_or(false)};
          }
        }
      });
}

// For plain text the ok frame is tried first, which avoids building a tree of the value. A nullopt
// from it is no error: the full parse below decides what the text is and words any refusal.
ServerMessage decode_server(std::string_view text, models::WrittenForms forms) {
  if (forms == models::WrittenForms::Plain)
    if (auto value = ok_reply_value(text))
      return Reply{boundary::Response::ok(models::written_json(*value, {}))};
  // The positions are the case numbers below, from paired at 0 to nudge at 3 and reply at 4;
  // refused is left to default.
  static const std::vector<std::string_view> kNames{"paired", "authenticated", "watching",
                                                    "nudge",  "reply",         "refused"};
  return decode_tagged<ServerMessage>(
      text, "ServerMessage", kNames, [](size_t kind, Members& m) -> ServerMessage {
        switch (kind) {
          case 0: {
            auto token = m.take<std::string>("device_token");
            auto proof = m.take<std::string>("host_proof", true);
            m.need("device_token", token.has_value());
            return Paired{std::move(*token), std::move(proof)};
          }
          case 1: {
            auto name = m.take<std::string>("display_name");
            auto owner = m.take<bool>("is_owner");
            auto ticket = m.take<std::string>("watch_ticket", true);
            auto computer = m.take<std::string>("host_computer", true);
            auto long_replies = m.take<bool>("long_replies", true);
            m.need("display_name", name.has_value());
            m.need("is_owner", owner.has_value());
            return Authenticated{std::move(*name), *owner, std::move(ticket), std::move(computer),
                                 long_replies.value_or(false)};
          }
          case 2:
            // No member is required here, so a bare watching message is valid and means no
            // keep_alive.
            return Watching{m.take<bool>("keep_alive", true).value_or(false)};
          case 3: {
            auto mark = m.take<boundary::Mark>("mark");
            m.need("mark", mark.has_value());
            return Nudge{std::move(*mark)};
          }
          case 4: {
            auto response = m.take<boundary::Response>("response");
            m.need("response", response.has_value());
            return Reply{std::move(*response)};
          }
          default: {
            auto sentence = m.take<std::string>("sentence");
            // Null and absent both give nullopt, while a zero stays a value.
            auto retry = m.take<uint64_t>("retry_after_secs", true);
            m.need("sentence", sentence.has_value());
            return Refused{std::move(*sentence), retry};
          }
        }
      });
}

ServerMessage decode_server(Message&& message, models::WrittenForms forms) {
  // 50 characters of head and 2 of tail make 52, so a message of 55 bytes carries a value of 3.
  // The size test below comes before the subtraction, which would wrap on a shorter message.
  const uint64_t envelope = kOkReplyHead.size() + kOkReplyTail.size();
  if (forms != models::WrittenForms::Plain || message.size() < envelope ||
      !message.starts_with(kOkReplyHead) || !message.ends_with(kOkReplyTail))
    return decode_server(message.text(), forms);
  models::WrittenText written(message.size() - envelope);
  // Skips the head and the tail and passes the bytes between them to the writer piece by piece, so
  // the whole message is not first gathered into one string.
  message.drain(kOkReplyHead.size(), kOkReplyTail.size(),
                [&](const char* data, size_t n) { written.write_characters(data, n); });
  written.end_plain();
  OrderedJson value = written.take();
  const std::string_view plain = models::written_plain(value);
  // The envelope is ASCII, so the value is the text to check.
  if (!base::is_valid_utf8(plain)) throw FrameError::not_text();
  // plain is a view of the text held by value, so nothing may read it once value has been moved
  // into the reply.
  if (is_compact_json(plain, kOkReplyValueDepth))
    return Reply{boundary::Response::ok(std::move(value))};
  // Not as the host writes it: read in full, as any other text.
  std::string text;
  text.reserve(envelope + plain.size());
  text.append(kOkReplyHead).append(plain).append(kOkReplyTail);
  // Released only after plain has been copied into text, and before the parse, so that the old
  // copy does not take up memory beside the new tree.
  value = OrderedJson();
  // Takes the string_view overload. Its frame test fails on the same is_compact_json check, so it
  // goes on to the full parse and does not come back here.
  return decode_server(text, forms);
}

OutgoingText OutgoingText::of(ServerMessage message) {
  if (auto* reply = std::get_if<Reply>(&message); reply && reply->response.is_ok()) {
    const std::string_view plain = models::written_plain(reply->response.ordered_value());
    // Only the value's text is measured, without the 52 characters around it; a value of exactly
    // kMaxFrame is still encoded whole. Above that the response is kept as it is, and reply_ being
    // set is what size and parts go by.
    if (plain.size() > kMaxFrame) {
      OutgoingText text;
      text.reply_ = std::move(reply->response);
      return text;
    }
  }
  return OutgoingText(encode(message));
}

// Must equal the summed lengths of parts, which builds on the same three texts.
uint64_t OutgoingText::size() const {
  if (!reply_) return whole_.size();
  return kOkReplyHead.size() + models::written_plain(reply_->ordered_value()).size() +
         kOkReplyTail.size();
}

// The views point into this object, or at the constant frame, so they last no longer than the
// object does. A text held whole fills the first part and leaves the other two empty.
std::array<std::string_view, 3> OutgoingText::parts() const {
  if (!reply_) return {whole_, {}, {}};
  return {kOkReplyHead, models::written_plain(reply_->ordered_value()), kOkReplyTail};
}

std::string_view ok_reply_head() { return kOkReplyHead; }
std::string_view ok_reply_tail() { return kOkReplyTail; }

std::string describe(const ServerMessage& message) {
  return std::visit(
      [](const auto& m) -> std::string {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Paired>) {
          return std::string("Paired { device_token: ") + kHidden +
                 ", host_proof: " + optional_text(m.host_proof) + " }";
        } else if constexpr (std::is_same_v<M, Authenticated>) {
          return "Authenticated { display_name: " + quoted(m.display_name) +
                 ", is_owner: " + (m.is_owner ? "true" : "false") +
                 ", watch_ticket: " + optional_text(m.watch_ticket, true) +
                 ", host_computer: " + optional_text(m.host_computer) +
                 (m.long_replies ? ", long_replies: true" : "") + " }";
        } else if constexpr (std::is_same_v<M, Watching>) {
          return "Watching";
        } else if constexpr (std::is_same_v<M, Nudge>) {
          return "Nudge { mark: Mark { run: " + quoted(m.mark.run) +
                 ", seq: " + std::to_string(m.mark.seq) + " } }";
        } else if constexpr (std::is_same_v<M, Reply>) {
          // An ok value is printed in full, however long it is, so describing a whole listing
          // builds a text of that size.
          const auto& r = m.response;
          if (r.is_ok())
            return "Reply { response: Ok { value: " + compact(r.ordered_value()) + " } }";
          return "Reply { response: Err { error: " + compact(r.error()->to_json()) +
                 ", sentence: " + quoted(r.sentence()) + " } }";
        } else {
          // A wait of 30 seconds reads Some(30), no wait None.
          return "Refused { sentence: " + quoted(m.sentence) +
                 ", retry_after_secs: " + optional_text(m.retry_after_secs) + " }";
        }
      },
      message);
}

}  // namespace vk::net::protocol
