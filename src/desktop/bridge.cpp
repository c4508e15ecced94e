/*
 * Carries a command from message text to reply text. handle() parses the message, picks a plugin
 * handler or the invoke handler by the name's prefix, and turns exceptions into error replies; the
 * envelope functions then write a reply value as the text the page reads, plain or packed.
 * handle() reads the registered handlers without a lock, which is why registration has to be over
 * before the first message.
 */
#include "desktop/bridge.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "commands/command_error.h"
#include "commands/json_values.h"
#include "desktop/desktop_error.h"

namespace vk::desktop {

Bridge::Bridge(const PermissionTable& permissions, std::string window_label,
               const commands::Catalogue& rows)
    : permissions_(permissions), window_label_(std::move(window_label)), rows_(rows) {}

void Bridge::add_plugin_command(const std::string& name, PluginHandler handler) {
  if (std::none_of(rows_.begin(), rows_.end(), [&](const auto& row) { return row.name == name; }))
    throw std::logic_error("plugin command " + name + " has no catalogue row");
  // A second registration under the same name replaces the first.
  plugins_[name] = std::move(handler);
}

void Bridge::set_invoke_handler(InvokeHandler handler, commands::AppHandle app) {
  invoke_ = std::move(handler);
  app_ = std::move(app);
}

namespace {

using Serializer = nlohmann::detail::serializer<commands::OrderedJson>;

// A list of at least two objects that all have the same keys (one or more)
// in the same order: written as a table.
bool is_table(const commands::OrderedJson::array_t& list) {
  if (list.size() < 2 || !list.front().is_object()) return false;
  const auto& first = list.front().get_ref<const commands::OrderedJson::object_t&>();
  // Two empty objects as a table would read [1,[]], which no longer tells how many rows there
  // were; as a plain list they stay [0,{},{}].
  if (first.empty()) return false;
  for (size_t i = 1; i < list.size(); ++i) {
    if (!list[i].is_object()) return false;
    const auto& row = list[i].get_ref<const commands::OrderedJson::object_t&>();
    // The sizes are compared first because std::equal takes its length from row alone and would
    // read past the end of a shorter first. Key order counts as well: a table writes values
    // without their keys, so {"b":1,"a":2} cannot be a row under the keys a, b.
    if (row.size() != first.size() ||
        !std::equal(row.begin(), row.end(), first.begin(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }))
      return false;
  }
  return true;
}

// Writes the text quoted and escaped. The arguments of dump() mean no pretty printing, ASCII
// output and no indentation.
void write_text(Serializer& serializer, const std::string& text) {
  serializer.dump(commands::OrderedJson(text), false, true, 0);
}

// The packed form: objects and scalars as in JSON, every list as a list
// whose first element says how the rest reads: 0, then the elements; or 1,
// the key list, then each row's values in key order, row after row.
// Non-ASCII characters are written as escapes, so the text stays ASCII.
void write_packed(const commands::OrderedJson& value, Serializer& serializer,
                  ReplyTextWriter& out) {
  if (commands::is_written(value)) {
    const std::string_view text = commands::written_packed(value);
    if (text.empty())  // written without its packed form: pack its tree
      write_packed(commands::tree_of(value), serializer, out);
    else
      out.write_characters(text.data(), text.size());
  } else if (value.is_array()) {
    const auto& list = value.get_ref<const commands::OrderedJson::array_t&>();
    // For example, [{"a":1,"b":2},{"a":3,"b":4}] becomes [1,["a","b"],1,2,3,4], while [5,6]
    // becomes [0,5,6] and an empty list [0]. Fields are packed recursively, so a list inside a row
    // carries its own leading number.
    if (is_table(list)) {
      out.write_characters("[1,[", 4);
      const auto& first = list.front().get_ref<const commands::OrderedJson::object_t&>();
      bool head = true;
      for (const auto& entry : first) {
        if (!head) out.write_character(',');
        head = false;
        write_text(serializer, entry.first);
      }
      out.write_character(']');
      for (const auto& row : list)
        for (const auto& [key, field] : row.get_ref<const commands::OrderedJson::object_t&>()) {
          out.write_character(',');
          write_packed(field, serializer, out);
        }
    } else {
      out.write_characters("[0", 2);
      for (const auto& element : list) {
        out.write_character(',');
        write_packed(element, serializer, out);
      }
    }
    // Closes the outer list of either form; the key list of a table was closed above.
    out.write_character(']');
  } else if (value.is_object()) {
    out.write_character('{');
    bool first = true;
    for (const auto& [key, field] : value.get_ref<const commands::OrderedJson::object_t&>()) {
      if (!first) out.write_character(',');
      first = false;
      write_text(serializer, key);
      out.write_character(':');
      write_packed(field, serializer, out);
    }
    out.write_character('}');
  } else {
    serializer.dump(value, false, true, 0);
  }
}

// About how long the packed text of a value holding written values is: the
// written values' own packed texts, where the rest is an envelope or two.
size_t written_packed_bytes(const commands::OrderedJson& value, int depth = 0) {
  // Tested before the depth, so a written value three objects down still counts, though an object
  // at that depth is not opened. Lists and scalars add 0.
  if (commands::is_written(value)) return commands::written_packed(value).size();
  if (!value.is_object() || depth > 2) return 0;
  size_t n = 0;
  for (const auto& [key, field] : value.get_ref<const commands::OrderedJson::object_t&>())
    n += written_packed_bytes(field, depth + 1);
  return n;
}

}  // namespace

std::vector<std::string> Bridge::envelope_pieces(bool ok, const commands::OrderedJson& value,
                                                 size_t piece) {
  // npos as the spill limit keeps the text in pieces and out of a memory file.
  auto writer = std::make_shared<ReplyTextWriter>(piece, std::string::npos);
  // The lengths are counted by hand (19 and 20 characters) and must change together with the
  // literals.
  writer->write_characters(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":",
                           ok ? 19 : 20);
  commands::write_json(value, writer);
  writer->write_character('}');
  return std::move(writer->finish().pieces);
}

std::string Bridge::envelope(bool ok, const commands::OrderedJson& value) {
  // With npos as the piece size the text is not divided, so the first piece is the whole envelope.
  return std::move(envelope_pieces(ok, value, std::string::npos).front());
}

ReplyText Bridge::packed_envelope(bool ok, const commands::OrderedJson& value, size_t piece,
                                  size_t spill_at) {
  auto writer =
      std::make_shared<ReplyTextWriter>(piece, spill_at, ok ? written_packed_bytes(value) : 0);
  // The serializer and write_packed() write in turn to this one writer, so the output keeps the
  // order of the calls. The replace handler puts U+FFFD for invalid UTF-8, where the default would
  // throw and lose the reply.
  Serializer serializer(writer, ' ', nlohmann::json::error_handler_t::replace);
  if (ok) {
    writer->write_characters("{\"ok\":true,\"packed\":", 20);
    write_packed(value, serializer, *writer);
  } else {
    writer->write_characters("{\"ok\":false,\"error\":", 20);
    // An error is written as ordinary JSON: its lists have no leading 0 or 1, and the key "error"
    // in place of "packed" tells the reader so.
    serializer.dump(value, false, true, 0);
  }
  writer->write_character('}');
  return writer->finish();
}

std::vector<std::string> Bridge::packed_envelope_pieces(bool ok, const commands::OrderedJson& value,
                                                        size_t piece) {
  return std::move(packed_envelope(ok, value, piece, std::string::npos).pieces);
}

void Bridge::handle(const std::string& message, Respond respond) const {
  std::string name;
  commands::Json args;
  // Parsing has its own try block so that its failures get the malformed-message text, while those
  // of a handler are passed on in their own words.
  try {
    commands::Json parsed = commands::parse_json_limited(message);
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string())
      throw std::runtime_error("expected {\"cmd\": text, \"args\": value}");
    name = parsed["cmd"].get<std::string>();
    // A message without "args" gets an empty object; an explicit null stays null.
    args = parsed.value("args", commands::Json::object());
  } catch (const std::exception& e) {
    respond(false, texts::malformed_message(e.what()));
    return;
  }

  try {
    if (name.rfind("plugin:", 0) == 0) {
      // The permission is checked before the lookup, so a name that is not granted gets the same
      // refusal whether or not a plugin implements it.
      if (!permissions_.allowed(window_label_, name)) throw DesktopError::not_allowed(name);
      auto found = plugins_.find(name);
      if (found == plugins_.end()) throw DesktopError::no_such_command(name);
      found->second(args, respond);
      return;
    }
    // Plugin commands have returned by now, so the gate sees only the other names. It has to run
    // before the call below, which moves args away.
    if (gate_) {
      if (auto refused = gate_->refusal(name, args)) {
        respond(false, *refused);
        return;
      }
    }
    // Without a handler every name counts as unknown. A true result means the handler has taken
    // over the answer, which may come after handle() has returned.
    if (!invoke_ || !invoke_(app_, name, commands::Payload::json(std::move(args)), respond))
      respond(false, commands::texts::unknown_command(name));
  } catch (const std::exception& e) {
    // The handlers received copies of respond, so it is still usable here. A handler may throw
    // only while it has not answered, or the message would be answered twice.
    respond(false, std::string(e.what()));
  }
}

}  // namespace vk::desktop
