// The operation registry: every operation that may be run on the budget's
// records through the boundary, with the area it belongs to, the access it
// needs, whether it may run while the budget is closed for maintenance, and
// its handler.
//
// The program's operations are one data table (operation_table, in
// registry.cpp), listed in registration order; every row of it has a
// handler. A row without one is still registered (only a test builds such a
// registry): dispatch refuses it as internal rather than calling through
// null (dispatch.h, step 4).
//
// A Registry is built once, when the application state is created, and
// never changes afterwards; it is read by every dispatching thread without
// a lock. Building it from rows that name one operation twice is a
// programming error that stops start-up: std::logic_error with the text
//   command "NAME" registered twice
//
// A data operation (records of the budget: accounts, transactions, ...) is
// not written here: it is one row of the operation table
// (commands/operations.h), whose handler data_operations.h makes. The
// boundary's own operations (people, leases, news, maintenance) are rows of
// registry.cpp with handlers written by hand.
//
// Writing a handler: handler_context.h.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/access.h"
#include "boundary/area.h"
#include "boundary/handler_context.h"
#include "commands/catalogue_row.h"
#include "models/record_codec.h"

namespace vk::boundary {

// The handler owns its argument value from the moment it is called.
// The reply comes back in the flavour it is sent in, with its keys sorted
// (encode_result), so it is written out without another conversion.
using Handler = models::OrderedJson (*)(HandlerContext& ctx, models::Json args);

struct RegistryEntry {
  std::string_view name;
  Area area = Area::Money;
  Access needed = Access::None;
  bool allowed_while_closed = false;
  Handler handler = nullptr;
  // What the catalogue tells of an operation of the boundary's own
  // (own_operation_catalogue): whether a call may change the budget, the
  // shape of the record the handler reads its arguments as (null: it reads
  // none) and that of the type its reply is written from (null: null). A
  // data operation's are taken from its declaration instead.
  bool writes = false;
  const models::Shape* args = nullptr;
  const models::Shape* reply = nullptr;
};

// The program's operations, in registration order: the data operations on
// the boundary road, then the boundary's own.
std::span<const RegistryEntry> operation_table();

class Registry {
 public:
  // Throws std::logic_error when a name appears twice.
  explicit Registry(std::span<const RegistryEntry> rows);

  // Exact, case-sensitive match; null when the name is not registered.
  const RegistryEntry* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  size_t size() const { return by_name_.size(); }
  // The entries in registration order.
  const std::vector<RegistryEntry>& entries() const { return rows_; }

 private:
  std::vector<RegistryEntry> rows_;
  std::map<std::string_view, size_t, std::less<>> by_name_;
};

// The registry of operation_table().
Registry build_registry();

// The boundary's own operations (those not declared in the operation table)
// as catalogue rows, in registration order: on the operation road, their
// arguments one record (args_record) and their reply the type it is written
// from.
commands::Catalogue own_operation_catalogue();

}  // namespace vk::boundary
