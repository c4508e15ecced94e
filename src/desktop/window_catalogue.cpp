/*
 * Turns the compile-time declarations of the window's commands into the runtime catalogue, and
 * gives the records those commands carry their field tables. window_catalogue() passes the
 * WindowCommands tuple type to rows_of(), which calls row_of() for each command in the tuple's
 * order. The tables and the catalogue are function-local statics, built on first use and shared by
 * reference afterwards.
 */
#include "desktop/window_catalogue.h"

#include <cstddef>
#include <utility>

#include "commands/value_kind.h"

namespace vk::desktop {

namespace window {

const models::FieldTable<DialogFilter>& DialogFilter::fields() {
  static const models::FieldTable<DialogFilter> s{
      "DialogFilter",
      {models::field("name", &DialogFilter::name),
       models::field("extensions", &DialogFilter::extensions)}};
  return s;
}

// The texts here are the keys the page sends, so they must match those the dialog plugin looks up,
// such as "defaultPath".
const models::FieldTable<SaveDialogOptions>& SaveDialogOptions::fields() {
  static const models::FieldTable<SaveDialogOptions> s{
      "SaveDialogOptions",
      {models::field("title", &SaveDialogOptions::title).def_empty(),
       models::field("defaultPath", &SaveDialogOptions::defaultPath).def_empty(),
       models::field("filters", &SaveDialogOptions::filters).def_empty()}};
  return s;
}

const models::FieldTable<OpenDialogOptions>& OpenDialogOptions::fields() {
  static const models::FieldTable<OpenDialogOptions> s{
      "OpenDialogOptions",
      {models::field("title", &OpenDialogOptions::title).def_empty(),
       models::field("defaultPath", &OpenDialogOptions::defaultPath).def_empty(),
       models::field("filters", &OpenDialogOptions::filters).def_empty(),
       models::field("multiple", &OpenDialogOptions::multiple).def_empty(),
       models::field("directory", &OpenDialogOptions::directory).def_empty()}};
  return s;
}

const models::FieldTable<SentResponse>& SentResponse::fields() {
  static const models::FieldTable<SentResponse> s{
      "SentResponse",
      {models::field("status", &SentResponse::status),
       models::field("statusText", &SentResponse::statusText),
       models::field("url", &SentResponse::url), models::field("headers", &SentResponse::headers),
       models::field("rid", &SentResponse::rid)}};
  return s;
}

const models::FieldTable<ResponseBody>& ResponseBody::fields() {
  static const models::FieldTable<ResponseBody> s{"ResponseBody",
                                                  {models::field("data", &ResponseBody::data)}};
  return s;
}

}  // namespace window

namespace {

// Builds one row from a command's static members alone; no command object is ever made.
template <class Command>
commands::CatalogueRow row_of() {
  commands::CatalogueRow row;
  row.name = Command::name;
  row.road = commands::Road::Window;
  row.writes = false;
  // The keys differ in type, so the tuple is unpacked into a parameter pack. Names, kinds and
  // shapes expand from the same pack and so share an index: for HttpFetchSend, entry 0 of each
  // describes "rid" as uint64_t.
  std::apply(
      [&](auto... key) {
        (row.keys.emplace_back(key.name), ...);
        row.key_kinds = {commands::value_kind<typename decltype(key)::Type>()...};
        row.key_shapes = {&models::shape_of<typename decltype(key)::Type>...};
      },
      Command::keys);
  row.reply_as<typename Command::Reply>();
  return row;
}

// The pointer serves only to deduce the command types and is never dereferenced, which is why the
// caller can pass null.
template <class... Command>
commands::Catalogue rows_of(std::tuple<Command...>*) {
  return {row_of<Command>()...};
}

}  // namespace

const commands::Catalogue& window_catalogue() {
  static const commands::Catalogue rows = rows_of(static_cast<WindowCommands*>(nullptr));
  return rows;
}

}  // namespace vk::desktop
