// Command arguments as they arrive: a JSON text (the window's message or a
// vk-invoke line) read by the same reader with its nesting limit, then its
// "args" member (or the whole value) decoded by both decoders, the command
// table's per-key decoding and the boundary's record decoding, into the
// argument kinds and records the commands take; and read by the argument
// readers of every row of the operation table, on each road the row is on,
// as the local command and the boundary read them (the rows made by
// ArgumentReaders, so no body is linked). Refusals are CommandError,
// BoundaryError and the codec's DecodeError (and, for the boundary's
// readers, a JSON type error, which the boundary reports as malformed);
// anything else escaping is a fault.
#include "boundary/arguments.h"
#include "boundary/json_text.h"
#include "commands/command_table.h"
#include "commands/operations.h"
#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/category_rule.h"
#include "models/json_depth.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "models/transaction.h"
#include "models/transaction_filter.h"
#include "models/transfer.h"
#include "services/importer/import_mapping.h"

namespace {

namespace m = vk::models;
using vk::commands::Payload;
using Json = m::Json;

template <class T>
void by_key(const Payload& payload, const std::string& key) {
  try {
    (void)vk::commands::table_detail::decode_argument<T>(payload, key, "fuzz_command");
  } catch (const vk::commands::CommandError&) {
  }
}

template <class R>
void as_record(const Json& args) {
  try {
    (void)vk::boundary::decode_args<R>(args);
  } catch (const vk::boundary::BoundaryError&) {
  }
}

template <class... R>
void as_records(const Json& args) {
  (as_record<R>(args), ...);
}

void through_operation_table(const Json& args, const Payload& payload) {
  namespace c = vk::commands;
  for (const auto& op : c::kOperationsOf<c::ArgumentReaders>) {
    if (c::on_road(op.row.roads, c::Roads::Local)) {
      try {
        (void)op.read_local(payload, op.row);
      } catch (const c::CommandError&) {
      }
    }
    if (c::on_road(op.row.roads, c::Roads::Boundary) &&
        op.row.boundary_args != c::BoundaryArgs::Unread) {
      // The boundary refuses an overlong id before a strict reading.
      if (op.row.boundary_args == c::BoundaryArgs::Strict && m::find_overlong_id(args)) continue;
      try {
        (void)op.read(op.row, args);
      } catch (const m::DecodeError&) {
      } catch (const Json::exception&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)vk::boundary::parse_json_text(text);
  } catch (const m::DecodeError&) {
  }

  Json message;
  try {
    message = m::parse_json_limited(text);
  } catch (const Json::exception&) {
    return 0;
  } catch (const m::DecodeError&) {
    return 0;
  }
  const Json args = message.is_object() && message.contains("args") ? message["args"] : message;

  const Payload payload = Payload::json(args);
  by_key<std::string>(payload, "id");
  by_key<std::optional<std::string>>(payload, "account_id");
  by_key<bool>(payload, "enabled");
  by_key<int32_t>(payload, "days");
  by_key<m::Decimal>(payload, "amount");
  by_key<m::Date>(payload, "date");
  by_key<std::optional<m::Date>>(payload, "end_date");
  by_key<m::Json>(payload, "value");
  by_key<m::TransactionFilter>(payload, "filter");
  by_key<vk::services::importer::ImportMapping>(payload, "mapping");
  by_key<m::CreateTransactionRequest>(payload, "request");
  by_key<std::vector<m::Transaction>>(payload, "transactions");

  (void)vk::boundary::expected_row_version(args);
  as_records<m::TransactionFilter, m::CategoryRule, m::Account, m::Transaction>(args);
  through_operation_table(args, payload);
  return 0;
}
