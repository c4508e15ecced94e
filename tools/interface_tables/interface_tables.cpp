// vk-interface-tables: writes the files on the other side of the language
// line (and the one C++ header) that restate the core's tables, from the
// tables themselves, so that none of them is kept by hand.
//
//   vk-interface-tables <source folder> <output folder>
//
// Writes, under the output folder, at their places in the source tree:
//   ui/src/api/commands.ts               every command the interface may send:
//                                        its argument keys and their kinds,
//                                        its reply's kind and whether it may
//                                        change the budget. From the
//                                        program's catalogue of commands
//                                        (lib/program.h), whose rows each
//                                        layer describes beside its table,
//                                        and the window's own commands
//                                        (desktop/window_catalogue.h).
//   ui/src/api/records.ts                the TypeScript type of every record
//                                        those commands carry, from its field
//                                        table: its keys, their kinds and
//                                        whether each may be left out or null,
//                                        as the codec writes it (in a reply)
//                                        and reads it (in an argument), and
//                                        the enumerations they name; then
//                                        the router's reply to every
//                                        operation and its refusals, as the
//                                        boundary writes them.
//   src/desktop/reply_decoder.js         the source's decoder with its
//                                        transaction shapes made afresh from
//                                        the transaction's field table and the
//                                        listing's text columns.
//   src/models/transaction_field_names.h the transaction's field names in
//                                        declaration order, against which the
//                                        column table and the listing are
//                                        checked when compiling.
// Run with the source folder as the output folder to bring the tree up to
// date; scripts/check-generated runs it into a temporary folder and fails
// on any difference. Exits 1 with a message on any failure.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/refusal_forms.h"
#include "boundary/response.h"
#include "commands/catalogue_row.h"
#include "desktop/window_catalogue.h"
#include "lib/program.h"
#include "models/transaction.h"
#include "models/transaction_list.h"

namespace fs = std::filesystem;

namespace {

using vk::models::Shape;

// A command as the interface is told of it: a row of the program's catalogue.
using Command = vk::commands::CatalogueRow;

// Every command the interface may send: the program's catalogue, then the
// window's own commands, which the window answers itself. The router itself
// is how the others are sent, not one of them.
std::vector<Command> commands() {
  std::vector<Command> out;
  for (auto& row : vk::lib::catalogue())
    if (row.name != "boundary_invoke") out.push_back(std::move(row));
  for (const auto& row : vk::desktop::window_catalogue()) out.push_back(row);
  return out;
}

// The records the commands carry, reached through the shapes of their
// arguments and replies, with the ways each travels: written by the core (in
// a reply) or read by it (in an argument). Each is given to the interface as
// a TypeScript type made from its field table; one read and written alike
// has a second type, NameInput, when what the codec reads differs from what
// it writes.
class Records {
 public:
  void reach(const Shape* s, bool input) { reach(s, input, nullptr); }
  void reach(const Command& c) {
    for (const Shape* k : c.key_shapes) reach(k, true);
    reach(c.args_record, true);
    reach(c.reply_shape, false);
  }

  bool known(const std::string& name) const { return records_.count(name) > 0; }

  // The TypeScript type of a value of the shape as the core writes it; the
  // records and enumerations it names must have been reached.
  std::string written(const Shape& s) const { return type(s, false); }

  // The name of the record's type where the core reads it.
  std::string input_name(const std::string& name) const {
    const Entry& e = records_.at(name);
    if (!e.written) return name;
    if (!e.input_name.empty()) return e.input_name;
    if (e.resolving) throw std::runtime_error("the record " + name + " holds itself");
    e.resolving = true;
    const bool same = body(name, e, true, name) == body(name, e, false, name);
    e.resolving = false;
    e.input_name = same ? name : name + "Input";
    if (!same && (records_.count(e.input_name) || enums_.count(e.input_name)))
      throw std::runtime_error("the name " + e.input_name + " is taken");
    return e.input_name;
  }

  std::string ts() const {
    std::ostringstream o;
    o << "// The records the core and the interface exchange, as the core's field\n"
         "// tables read and write them: a key marked `?` may be left out, a value\n"
         "// `| null` may be null. A record the core writes (in a reply) has every key\n"
         "// it writes; one it reads (in an argument) has the keys it reads, a key with\n"
         "// a default or a value that may be absent being one that may be left out. A\n"
         "// record travelling both ways has its read form as NameInput where the two\n"
         "// differ. Money is decimal text; the core reads a number too. Dates are\n"
         "// \"YYYY-MM-DD\", times ISO 8601 text.\n"
         "//\n"
         "// Made by tools/interface_tables from the core's field tables: do not edit\n"
         "// (scripts/check-generated fails when it differs from what the tool makes).\n"
         "\n"
         "export type Money = string\n"
         "export type MoneyInput = string | number\n";
    if (!enums_.empty()) o << "\n";
    for (const auto& [name, names] : enums_) {
      o << "export type " << name << " =";
      for (size_t i = 0; i < names.size(); ++i) o << (i ? " | '" : " '") << names[i] << "'";
      o << "\n";
    }
    // Each type's keys, as lists a program can read, in the order above.
    std::vector<std::pair<std::string, std::vector<std::string>>> keys;
    for (const auto& [name, e] : records_) {
      if (e.written) {
        o << "\n" << body(name, e, false, name);
        keys.emplace_back(name, keys_of(name, e, false));
      }
      const std::string in = e.read ? input_name(name) : std::string();
      if (e.read && (!e.written || in != name)) {
        o << "\n" << body(name, e, true, in);
        keys.emplace_back(in, keys_of(name, e, true));
      }
    }
    o << "\n// The keys of each type above, in its order.\n"
         "export const recordKeys = {\n";
    for (const auto& [as, list] : keys) {
      o << "  " << as << ": [";
      for (size_t i = 0; i < list.size(); ++i) o << (i ? ", '" : "'") << list[i] << "'";
      o << "],\n";
    }
    o << "} as const\n";
    return o.str();
  }

 private:
  struct Entry {
    vk::models::RecordShape (*describe)() = nullptr;
    bool read = false;
    bool written = false;
    mutable std::string input_name;
    mutable bool resolving = false;
  };

  static std::string where(const std::string* record, const std::string& field) {
    return record ? "the field " + field + " of " + *record : "a command";
  }

  void reach(const Shape* s, bool input, const std::string* record, const std::string& field = {}) {
    if (s == nullptr) return;
    switch (s->of) {
      case Shape::Of::Unknown:
        // A reply written by hand is not described; a record's field must be.
        if (record != nullptr)
          throw std::runtime_error(where(record, field) +
                                   " has a type without a shape (models::ShapeOf)");
        return;
      case Shape::Of::Enum: {
        std::vector<std::string> names(s->names, s->names + s->name_count);
        const std::string name(s->name);
        if (records_.count(name)) throw std::runtime_error("two types are named " + name);
        auto [it, added] = enums_.emplace(name, names);
        if (!added && it->second != names)
          throw std::runtime_error("two enumerations are named " + name);
        return;
      }
      case Shape::Of::Optional:
      case Shape::Of::List:
      case Shape::Of::Map:
        reach(s->key, input, record, field);
        reach(s->inner, input, record, field);
        return;
      case Shape::Of::Record: {
        const vk::models::RecordShape r = s->record();
        const std::string name(r.name);
        if (enums_.count(name)) throw std::runtime_error("two types are named " + name);
        auto [it, added] = records_.try_emplace(name);
        Entry& e = it->second;
        if (!added && e.describe != s->record)
          throw std::runtime_error("two field tables are named " + name);
        e.describe = s->record;
        bool& seen = input ? e.read : e.written;
        if (seen) return;
        seen = true;
        for (const vk::models::FieldInfo* f : r.fields) {
          if (input ? !f->read : !f->write) continue;
          if (f->shape == nullptr)
            throw std::runtime_error(where(&name, f->name) + " has no shape");
          reach(f->shape, input, &name, f->name);
        }
        return;
      }
      default:
        return;
    }
  }

  std::string type(const Shape& s, bool input) const {
    switch (s.of) {
      case Shape::Of::String:
      case Shape::Of::Date:
      case Shape::Of::Timestamp:
        return "string";
      case Shape::Of::Boolean:
        return "boolean";
      case Shape::Of::Integer:
      case Shape::Of::Number:
        return "number";
      case Shape::Of::Decimal:
        return input ? "MoneyInput" : "Money";
      case Shape::Of::Json:
        return "unknown";
      case Shape::Of::Enum:
        return std::string(s.name);
      case Shape::Of::Optional:
        return type(*s.inner, input) + " | null";
      case Shape::Of::List: {
        const std::string inner = type(*s.inner, input);
        return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
      }
      case Shape::Of::Map:
        if (s.key != nullptr)
          return "Partial<Record<" + type(*s.key, input) + ", " + type(*s.inner, input) + ">>";
        return "Record<string, " + type(*s.inner, input) + ">";
      case Shape::Of::Record: {
        const std::string name(s.record().name);
        return input ? input_name(name) : name;
      }
      case Shape::Of::Unknown:
        break;
    }
    throw std::runtime_error("a shape without a TypeScript type");
  }

  // The record's type as the codec writes it or as it reads it, named `as`.
  // The keys of the record's written (or read) form, each with whether it may
  // be left out and its type, in the field table's order.
  struct Key {
    std::string key;
    bool may_leave_out;
    std::string type;
  };
  std::vector<Key> members(const std::string& name, const Entry& e, bool input) const {
    std::vector<Key> out;
    std::set<std::string> keys;
    auto add = [&](const std::string& key, bool may_leave_out, const std::string& t) {
      if (!keys.insert(key).second)
        throw std::runtime_error("the key " + key + " of " + name + " is given twice");
      out.push_back({key, may_leave_out, t});
    };
    for (const vk::models::FieldInfo* f : e.describe().fields) {
      if (input) {
        if (!f->read) continue;
        const bool may_leave_out = f->presence != vk::models::Presence::Required;
        // TypeScript has no "one of these keys" for a required field.
        if (!may_leave_out && !f->aliases.empty())
          throw std::runtime_error("the required field " + f->name + " of " + name +
                                   " has a second name, which the interface cannot type");
        add(f->name, may_leave_out, type(*f->shape, true));
        for (const std::string& a : f->aliases) add(a, true, type(*f->shape, true));
      } else {
        if (!f->write) continue;
        if (f->omit_when_absent && f->shape->of == Shape::Of::Optional)
          add(f->name, true, type(*f->shape->inner, false));
        else
          add(f->name, false, type(*f->shape, false));
      }
    }
    return out;
  }

  std::vector<std::string> keys_of(const std::string& name, const Entry& e, bool input) const {
    std::vector<std::string> out;
    for (const Key& k : members(name, e, input)) out.push_back(k.key);
    return out;
  }

  std::string body(const std::string& name, const Entry& e, bool input,
                   const std::string& as) const {
    const std::vector<Key> keys = members(name, e, input);
    if (keys.empty()) return "export type " + as + " = Record<string, never>\n";
    std::string out = "export interface " + as + " {\n";
    for (const Key& k : keys)
      out += "  " + k.key + (k.may_leave_out ? "?: " : ": ") + k.type + "\n";
    return out + "}\n";
  }

  std::map<std::string, Entry> records_;
  std::map<std::string, std::vector<std::string>> enums_;
};

// The refusals of the boundary (their kinds' forms) and the router's reply
// around every operation's value, typed from what the boundary writes: the
// envelope's members are read off an ok and an err reply it makes.
std::string envelope_ts(Records& records) {
  using vk::boundary::BoundaryError;
  using vk::boundary::Response;
  using vk::models::OrderedJson;
  for (const auto& form : vk::boundary::refusal_forms())
    for (const auto& m : form.members) records.reach(m.shape, false);
  std::ostringstream o;
  o << "\n// A refusal of an operation, as the boundary writes it: its kind, then that\n"
       "// kind's own details.\n"
       "export type Refusal =\n";
  for (const auto& form : vk::boundary::refusal_forms()) {
    o << "  | { kind: '" << vk::boundary::json_name(form.kind) << "'";
    for (const auto& m : form.members) o << "; " << m.key << ": " << records.written(*m.shape);
    o << " }\n";
  }
  // Each member of a reply: the status, the operation's value, the refusal,
  // or a text of the envelope's own.
  const OrderedJson value = "the operation's value";
  const BoundaryError refusal = BoundaryError::internal("a refusal");
  auto members = [&](const OrderedJson& written) {
    std::string out;
    for (const auto& [key, v] : written.items()) {
      std::string t;
      if (key == "status" && v.is_string())
        t = "'" + v.get<std::string>() + "'";
      else if (v == value)
        t = "V";
      else if (v == refusal.to_json())
        t = "Refusal";
      else if (v.is_string())
        t = "string";
      else
        throw std::runtime_error("the reply envelope has a member " + key +
                                 " the interface has no type for");
      out += (out.empty() ? "{ " : "; ") + key + ": " + t;
    }
    return out + " }";
  };
  o << "\n// The router's reply to every operation: the operation's value, or its\n"
       "// refusal with the sentence to show.\n"
       "export type RoutedReply<V = unknown> =\n"
       "  | "
    << members(Response::ok(value).to_json()) << "\n  | "
    << members(Response::err(refusal).to_json()) << "\n";
  return o.str();
}

// A kind (value_kind.h) as a TypeScript type; money read from the
// interface may be a number too, and a record read has its read form.
std::string ts_type(std::string_view kind, bool input, const Records& records) {
  auto starts = [&](std::string_view p) { return kind.substr(0, p.size()) == p; };
  if (kind.empty()) return "Untyped";
  if (kind == "null" || kind == "boolean" || kind == "number" || kind == "string") {
    return std::string(kind);
  }
  if (kind == "decimal") return input ? "T.MoneyInput" : "T.Money";
  if (kind == "date" || kind == "timestamp") return "string";
  if (kind == "json") return "unknown";
  if (starts("enum:")) {
    std::string out;
    std::string_view names = kind.substr(5);
    while (!names.empty()) {
      const size_t bar = names.find('|');
      if (!out.empty()) out += " | ";
      out += "'" + std::string(names.substr(0, bar)) + "'";
      names = bar == std::string_view::npos ? std::string_view{} : names.substr(bar + 1);
    }
    return out;
  }
  if (starts("record:")) {
    const std::string name(kind.substr(7));
    return "T." + (input && records.known(name) ? records.input_name(name) : name);
  }
  if (starts("optional:")) {
    const std::string inner = ts_type(kind.substr(9), input, records);
    return inner == "Untyped" ? inner : inner + " | null";
  }
  if (starts("list:")) {
    const std::string inner = ts_type(kind.substr(5), input, records);
    if (inner == "Untyped") return inner;
    return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
  }
  if (starts("map:")) return "Record<string, " + ts_type(kind.substr(4), input, records) + ">";
  throw std::runtime_error("a kind the interface has no type for: " + std::string(kind));
}

std::string ts_args(const Command& c, const Records& records) {
  if (c.args_record != nullptr) {
    if (c.args_record->of != Shape::Of::Record)
      throw std::runtime_error("the arguments of " + c.name + " are not a record");
    return "T." + records.input_name(std::string(c.args_record->record().name));
  }
  if (c.keys.empty() && !c.versioned) return "None";
  if (c.key_kinds.size() != c.keys.size())
    throw std::runtime_error("the command " + c.name + " has keys without kinds");
  std::string out = "{ ";
  for (size_t i = 0; i < c.keys.size(); ++i) {
    if (i > 0) out += "; ";
    const std::string& kind = c.key_kinds[i];
    if (kind.rfind("optional:", 0) == 0)
      out += c.keys[i] + "?: " + ts_type(kind, true, records);
    else
      out += c.keys[i] + ": " + ts_type(kind, true, records);
  }
  if (c.versioned) out += "; expected_row_version?: number | null";
  return out + " }";
}

// A command's name as a key of a TypeScript object: as it is when it is an
// identifier, else quoted (the window's "plugin:event|listen").
std::string ts_key(const std::string& name) {
  const bool identifier =
      !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
      std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
      });
  return identifier ? name : "'" + name + "'";
}

std::string commands_ts(const std::vector<Command>& all, const Records& records) {
  std::ostringstream o;
  o << "// Every command the interface sends to the core: its name, its arguments as\n"
       "// the core reads them, its reply, and whether it may change the budget. The\n"
       "// typed client (lib/api.ts) accepts only names listed here and checks each\n"
       "// call's arguments against them, so a name or key mistyped anywhere fails\n"
       "// the type check.\n"
       "//\n"
       "// Made by tools/interface_tables from the core's command tables: do not edit\n"
       "// (scripts/check-generated fails when it differs from what the tool makes).\n"
       "// An argument the core reads without naming its kind would be Untyped.\n"
       "// The records are those of records.ts, re-exported by types.ts.\n"
       "import type * as T from './types'\n"
       "\n";
  std::ostringstream rows;
  bool untyped = false;
  for (const Command& c : all) {
    // Every reply is typed from the core: a row answering an OrderedJson
    // names the type it was written from.
    if (c.reply.empty())
      throw std::runtime_error("the command " + c.name +
                               " names no type for its reply (CommandRow::replies<T>)");
    const std::string row = ts_args(c, records) + "; reply: " + ts_type(c.reply, false, records);
    untyped = untyped || row.find("Untyped") != std::string::npos;
    rows << "  " << ts_key(c.name) << ": { args: " << row << " }\n";
  }
  if (untyped)
    o << "// eslint-disable-next-line @typescript-eslint/no-explicit-any\n"
         "type Untyped = any\n";
  o << "type None = Record<string, never>\n"
       "\n"
       "export interface Commands {\n"
    << rows.str();
  o << "}\n"
       "\n"
       "export type CommandName = keyof Commands\n"
       "export type ArgsOf<K extends CommandName> = Commands[K]['args']\n"
       "export type ReplyOf<K extends CommandName> = Commands[K]['reply']\n"
       "\n"
       "// Whether a call of the command may change the budget.\n"
       "export const writes: Readonly<Record<CommandName, boolean>> = {\n";
  for (const Command& c : all)
    o << "  " << ts_key(c.name) << ": " << (c.writes ? "true" : "false") << ",\n";
  o << "}\n";
  return o.str();
}

// The transaction's fields as the listing writes them, and which of them it
// writes as texts.
struct Listed {
  std::vector<std::string> names;
  std::vector<bool> textual;
};

Listed transaction_listing() {
  Listed out;
  for (const auto& [name, text] : vk::models::transaction_listing_columns()) {
    out.names.emplace_back(name);
    out.textual.push_back(text);
  }
  return out;
}

// The two shapes of the listing's table in the page's decoder: one record
// made as one object literal per key order.
std::string shape(const Listed& listed, bool sorted) {
  std::vector<size_t> order(listed.names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (sorted)
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return listed.names[a] < listed.names[b]; });
  std::string first, rest;
  for (size_t i : order) {
    const std::string item = listed.names[i] + ",";
    if (rest.empty() && first.size() + item.size() <= 100)
      first += item;
    else
      rest += item;
  }
  if (!rest.empty()) rest.pop_back();
  std::string textual, columns, widths;
  for (size_t k = 0; k < order.size(); ++k) {
    const bool text = listed.textual[order[k]];
    textual += text ? '1' : '0';
    columns += (k ? ", c" : "c") + std::to_string(k);
    if (k > 0) widths += ", ";
    if (text) widths += "w" + std::to_string(k);
  }
  // A hole at the end of an array pattern would be dropped: trim them.
  while (!widths.empty() && widths.back() == ' ') widths.resize(widths.size() - 2);
  while (widths.size() >= 1 && widths.back() == ',') widths.pop_back();
  std::ostringstream o;
  o << "    [\n"
    << "      '" << first << "'" << (rest.empty() ? "" : " +\n        '" + rest + "'") << ",\n"
    << "      {\n"
    << "        textual: '" << textual << "',\n"
    << "        make(x, c, n) {\n"
    << "          const [" << columns << "] = c;\n"
    << "          const [" << widths << "] = c.map(widthOf);\n"
    << "          const out = [];\n"
    << "          for (let r = 0; r < n; r++) {\n"
    << "            out.push({\n";
  for (size_t k = 0; k < order.size(); ++k) {
    const std::string& name = listed.names[order[k]];
    const std::string n = std::to_string(k);
    if (listed.textual[order[k]])
      o << "              " << name << ": x[codeAt(c" << n << ", w" << n << ", r)],\n";
    else
      o << "              " << name << ": c" << n << "[r],\n";
  }
  o << "            });\n"
    << "          }\n"
    << "          return out;\n"
    << "        },\n"
    << "      },\n"
    << "    ],\n";
  return o.str();
}

constexpr std::string_view kShapesBegin = "  // <made by tools/interface_tables>\n";
constexpr std::string_view kShapesEnd = "  // </made by tools/interface_tables>\n";

std::string reply_decoder_js(const std::string& source, const Listed& listed) {
  const size_t begin = source.find(kShapesBegin);
  const size_t end = source.find(kShapesEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    throw std::runtime_error("reply_decoder.js has no marked place for the shapes");
  std::string out = source.substr(0, begin + kShapesBegin.size());
  out += "  const shapes = new Map([\n";
  out += shape(listed, false);
  out += shape(listed, true);
  out += "  ]);\n";
  out += source.substr(end);
  return out;
}

std::string field_names_h() {
  const auto& defs = vk::models::Transaction::fields().defs();
  std::ostringstream o;
  o << "// The transaction's field names in the order of its field table\n"
       "// (transaction.cpp). Made by tools/interface_tables: do not edit\n"
       "// (scripts/check-generated fails when it differs from what the tool makes).\n"
       "// The store's column table and the listing's columns are held to it when\n"
       "// compiling, so a field added to the record and not to them fails the build.\n"
       "#pragma once\n"
       "\n"
       "#include <array>\n"
       "#include <string_view>\n"
       "\n"
       "namespace vk::models {\n"
       "\n"
       "inline constexpr std::array<std::string_view, "
    << defs.size() << "> kTransactionFieldNames{{\n";
  for (const auto& d : defs) o << "    \"" << d.name << "\",\n";
  o << "}};\n"
       "\n"
       "}  // namespace vk::models\n";
  return o.str();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rewritten only when the text changes, so an unchanged table recompiles
// nothing.
void write_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(path, ec) && read_file(path) == text) return;
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vk-interface-tables <source folder> <output folder>\n";
    return 2;
  }
  try {
    const fs::path source = argv[1];
    const fs::path output = argv[2];
    const Listed listed = transaction_listing();
    const std::string decoder =
        reply_decoder_js(read_file(source / "src/desktop/reply_decoder.js"), listed);
    const std::vector<Command> all = commands();
    Records records;
    for (const Command& c : all) records.reach(c);
    const std::string ts = commands_ts(all, records);
    const std::string envelope = envelope_ts(records);
    const std::string records_ts = records.ts() + envelope;
    const std::string names = field_names_h();
    write_file(output / "ui/src/api/commands.ts", ts);
    write_file(output / "ui/src/api/records.ts", records_ts);
    write_file(output / "src/desktop/reply_decoder.js", decoder);
    write_file(output / "src/models/transaction_field_names.h", names);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vk-interface-tables: " << e.what() << "\n";
    return 1;
  }
}
