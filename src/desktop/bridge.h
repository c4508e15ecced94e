// Bridge: routes one command message of the page to its handler.
//
// A message is the JSON text {"cmd": name, "args": value}. handle() runs on a
// worker thread and answers through `respond` exactly once, from whatever
// thread finishes the work:
//   - "plugin:<p>|<c>" names: refused unless the window's permission table
//     grants them, then run by the plugin handler registered for the name;
//   - every other name goes to the invoke handler (the command dispatcher),
//     after the file gate (when one is set) has admitted its path argument;
//     a name it does not know is answered with the unknown-command text.
// Nothing a handler throws escapes: a DesktopError (or any exception) becomes
// an error reply with its text.
//
// The packed form exists because parsing is the page's large stage of a long
// reply: the 100,000-transaction listing is 54.8 MB as plain JSON, 29.5 MB as
// row tables and 15.6 MB in its column form, and its JSON.parse fell from
// about 580 ms (row tables) to about 20 ms, the column form's long text
// string holding no escape (WebKit's parser reads a string character by
// character from its first escape on). Roads measured and not taken: the text
// fetched from the program's own scheme (WebKit hands a scheme's body over
// 8 KiB at a time: 1.2–2.7 s for the body alone), the pieces as ArrayBuffers
// (a script message's reply carries no binary values: they arrive empty), and
// the text as a script of its own (evaluate_javascript: slower still).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_handle.h"
#include "commands/catalogue_row.h"
#include "commands/command_table.h"
#include "commands/json_values.h"
#include "desktop/file_gate.h"
#include "desktop/permissions.h"
#include "desktop/reply_file.h"
#include "desktop/window_catalogue.h"

namespace vk::desktop {

// ok with the command's value, or !ok with its error value.
using Respond = std::function<void(bool ok, commands::OrderedJson value)>;
using PluginHandler = std::function<void(const commands::Json& args, Respond respond)>;
// Returns false for a name it does not know (and then never responds).
using InvokeHandler = std::function<bool(const commands::AppHandle& app, std::string_view name,
                                         commands::Payload payload, Respond respond)>;

class Bridge {
 public:
  // `rows` names the plugin commands that may be installed (not owned,
  // outlives the bridge): the window's own catalogue unless a test brings
  // another.
  Bridge(const PermissionTable& permissions, std::string window_label,
         const commands::Catalogue& rows = window_catalogue());

  // Registration happens before the first message; not thread-safe. Throws
  // std::logic_error for a name the rows do not hold, so that no window
  // command goes without its row.
  void add_plugin_command(const std::string& name, PluginHandler handler);
  void set_invoke_handler(InvokeHandler handler, commands::AppHandle app);
  // The gate of the file commands' paths; not owned, outlives the bridge.
  void set_file_gate(const FileGate* gate) { gate_ = gate; }

  void handle(const std::string& message, Respond respond) const;

  // The reply envelope the page's shim reads: {"ok": true, "value": v} or
  // {"ok": false, "error": e}, as compact JSON text.
  static std::string envelope(bool ok, const commands::OrderedJson& value);
  // The same text in consecutive pieces of about `piece` bytes each (the
  // last one shorter), written once from the value: a reply of every
  // transaction is tens of megabytes, and one growing string would be
  // copied again at every doubling.
  static std::vector<std::string> envelope_pieces(bool ok, const commands::OrderedJson& value,
                                                  size_t piece);
  // What the window's shim reads, as ASCII text (every other character
  // escaped), so the pieces can be cut anywhere: an error as above; a
  // success as {"ok": true, "packed": p}, where p is the value in a form the
  // shim turns back into it, a fraction of the size for lists of records and
  // quicker to parse. In p, objects and scalars are as in JSON, and every
  // list is a list whose first element tells how the rest reads: 0, then the
  // elements; or 1, the key list of the records, then each record's values
  // in that order, record after record (for two or more objects with the
  // same keys, at least one, in the same order); or 2, the same records
  // column by column: the key list, the number of records n, one column per
  // key, the table's texts as one string and their lengths, and optionally
  // a second string of texts with the code string of their numbers. A
  // column is either a list, 0 then the n values, or a code string of n
  // numbers into the texts (0 for null, i for the i-th text); the lengths,
  // a code string of one number per text, count UTF-16 code units, by which
  // the page slices the texts in order, each from the second string when
  // its number is listed with it (in ascending order), else from the first.
  // The listing keeps every text that JSON escapes in the second string, so
  // that the long first one has no escape. A code string is a width w (one digit), then
  // each number in w base-64 digits, most significant first; the digits
  // are the characters '0' to '[' and ']' to 'p' (no escape in JSON). The
  // transaction listing writes its tables that way (every distinct text
  // once); this writer writes the row form. A value written already
  // (models/written_json.h) is copied from its packed text.
  static std::vector<std::string> packed_envelope_pieces(bool ok,
                                                         const commands::OrderedJson& value,
                                                         size_t piece);
  // The same text through a ReplyTextWriter (reply_file.h): in pieces, or past
  // `spill_at` bytes in a sealed memory file.
  static ReplyText packed_envelope(bool ok, const commands::OrderedJson& value, size_t piece,
                                   size_t spill_at);

 private:
  const PermissionTable& permissions_;
  std::string window_label_;
  const commands::Catalogue& rows_;
  std::map<std::string, PluginHandler, std::less<>> plugins_;
  InvokeHandler invoke_;
  commands::AppHandle app_;
  const FileGate* gate_ = nullptr;
};

}  // namespace vk::desktop
