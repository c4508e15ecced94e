#include "boundary/data_operations.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boundary/arguments.h"
#include "boundary/dispatch.h"
#include "boundary/kept_reads.h"
#include "boundary/lenient_args.h"
#include "boundary/write_bookkeeping.h"
#include "commands/ops_money.h"
#include "commands/ops_planning.h"
#include "commands/ops_recurring.h"
#include "commands/ops_structure.h"
#include "commands/request_keys.h"
#include "database/database_error.h"
#include "database/readers.h"
#include "models/acknowledgement.h"
#include "models/written_json.h"
#include "services/analysis_error.h"

namespace vk::boundary {
namespace {

using commands::Books;
using commands::BoundaryArgs;
using commands::Operation;
using commands::Record;
using database::Connection;
using database::DatabaseError;
using models::Json;
using models::OrderedJson;

// A day count whose horizon lies outside the dates the budget can hold.
constexpr const char* kDaysBeyondCalendar =
    "That number of days reaches beyond the supported calendar (0000-01-01 to 9999-12-31).";

// The record read back after a write, in its reply form.
using ReadBack = OrderedJson (*)(Connection&, const std::string& id);

template <auto Reader>
OrderedJson read_back(Connection& c, const std::string& id) {
  return encode_result(Reader(c, id));
}

struct RecordBooks {
  WriteTarget target;
  ReadBack reader = nullptr;  // none: the reply is the body's result
};

const RecordBooks& books_of(Record record) {
  static const RecordBooks kAccount{
      {"account", RecordTable::Accounts, Area::Money, LeaseKind::Account, {}},
      &read_back<&commands::ops_get_account>};
  static const RecordBooks kTransaction{
      {"transaction", RecordTable::Transactions, Area::Money, std::nullopt, {}},
      &read_back<&commands::ops_get_transaction>};
  static const RecordBooks kCategory{
      {"category", RecordTable::Categories, Area::Structure, LeaseKind::Category, {}},
      &read_back<&commands::ops_get_category>};
  // A rule carries no version or stamp of its own worth reading back.
  static const RecordBooks kRule{
      {"rule", RecordTable::CategoryRules, Area::Structure, std::nullopt, {}}, nullptr};
  static const RecordBooks kBudget{
      {"budget", RecordTable::Budgets, Area::Planning, LeaseKind::Budget, {}},
      &read_back<&commands::ops_get_budget>};
  static const RecordBooks kGoal{
      {"goal", RecordTable::SavingsGoals, Area::Planning, LeaseKind::Goal, {}},
      &read_back<&commands::ops_get_goal>};
  // Recurring items have no lease kind; the guard names them differently
  // from the notices.
  static const RecordBooks kRecurring{{"recurring", RecordTable::RecurringTransactions,
                                       Area::Planning, std::nullopt, "recurring payment"},
                                      &read_back<&commands::ops_get_recurring_by_id>};
  switch (record) {
    case Record::Account:
      return kAccount;
    case Record::Transaction:
      return kTransaction;
    case Record::Category:
      return kCategory;
    case Record::Rule:
      return kRule;
    case Record::Budget:
      return kBudget;
    case Record::Goal:
      return kGoal;
    case Record::Recurring:
      return kRecurring;
    case Record::None:
      break;
  }
  return kTransaction;
}

// The notices of many records at once.
constexpr const char* kEveryRecord = "*";

// The body's result in its reply form, keys sorted, as encode_result gives
// it, a listing with the texts `forms` asks for.
OrderedJson encoded(const Operation& op, const std::any& result, models::WrittenForms forms) {
  try {
    return op.calls.encode_sorted(result, forms);
  } catch (const std::exception& e) {
    throw BoundaryError::unprepared(e.what());
  }
}

std::any read_arguments(const Operation& op, const Json& args) {
  switch (op.row.boundary_args) {
    case BoundaryArgs::Unread:
      return op.calls.defaults();
    case BoundaryArgs::Strict:
      if (models::find_overlong_id(args)) refuse_overlong_id();
      if (auto unknown = commands::unknown_request_key(op.row.name, args))
        throw BoundaryError::malformed(unknown->text);
      try {
        return op.calls.read(op.row, args);
      } catch (const models::DecodeError& e) {
        throw BoundaryError::malformed(e.what());
      } catch (const models::Json::exception& e) {
        throw BoundaryError::malformed(e.what());
      }
    case BoundaryArgs::Lenient:
      try {
        return op.calls.read(op.row, args);
      } catch (const models::DecodeError&) {
      } catch (const models::Json::exception&) {
      }
      return op.calls.defaults();
  }
  return op.calls.defaults();
}

// A kept read's reply: the kept one while it is fresh, or the one being
// made ahead at the same stamp once it is ready (kept_reads.h); else made
// under the connection lock, as any read, and kept.
OrderedJson kept_or_made(const Operation& op, database::Database& db, const Json& args,
                         std::any& values, models::WrittenForms forms) {
  const KeptReadKey key{op.row.name, args, forms};
  std::optional<Connection::ChangeStamp> stamp;
  std::any result;
  for (bool may_wait = true;; may_wait = false) {
    std::shared_ptr<const OrderedJson> kept;
    ReplyBeingMade coming;
    db.with_connection([&](Connection& c) {
      stamp = c.change_stamp();
      if (stamp) kept = kept_reply(c, key, *stamp);
      if (stamp && !kept && may_wait) coming = reply_being_made(c, key, *stamp);
      if (!kept && !coming.valid()) op.calls.run(c, values, result);
    });
    if (!kept && coming.valid()) kept = coming.get();
    if (kept) return models::copy_of(*kept);
    if (!coming.valid()) break;
    // Making it ahead failed: make it here.
  }
  OrderedJson made = encoded(op, result, forms);
  // Only a reply that is kept is copied.
  if (!stamp || !worth_keeping(made)) return made;
  auto copy = std::make_shared<const OrderedJson>(made);
  db.with_connection([&](Connection& c) { keep_reply(c, key, *stamp, copy); });
  return made;
}

OrderedJson booked(const Operation& op, HandlerContext& ctx, const Json& args, std::any& values) {
  const auto& calls = op.calls;
  std::any result;
  auto run = [&](Connection& c) { calls.run(c, values, result); };
  switch (op.row.books) {
    case Books::Read:
      if (op.row.kept) return kept_or_made(op, ctx.database, args, values, ctx.forms);
      ctx.database.with_connection(run);
      return encoded(op, result, ctx.forms);
    case Books::Create: {
      const RecordBooks& books = books_of(op.row.record);
      return create_record(
          ctx, books.target,
          [&](Connection& c) {
            run(c);
            return calls.written(result).front();
          },
          [&](Connection& c, const std::string& id) {
            return books.reader ? books.reader(c, id) : encoded(op, result, ctx.forms);
          });
    }
    case Books::Update: {
      const RecordBooks& books = books_of(op.row.record);
      return update_record(ctx, books.target, calls.subject(values), args, run, books.reader);
    }
    case Books::Delete: {
      const RecordBooks& books = books_of(op.row.record);
      const std::string id = calls.subject(values);
      ctx.database.with_connection(run);
      const bool removed = calls.removed(result);
      if (removed)
        announce_change(ctx, books.target.area, books.target.record_word, id,
                        books.target.lease_kind);
      if (calls.returns_void || calls.returns_bool)
        return models::encode_sorted(models::Deleted{removed});
      return encoded(op, result, ctx.forms);
    }
    case Books::Progress: {
      const RecordBooks& books = books_of(op.row.record);
      const std::string id = calls.subject(values);
      in_write_hold(ctx, [&](Connection& c) {
        run(c);
        stamp_write(c, books.target.table, id, ctx.actor, false);
      });
      announce_write(ctx, Written{books.target.record_word, id, books.target.table,
                                  books.target.area, books.target.lease_kind, false});
      return models::encode_sorted(models::Updated{});
    }
    case Books::Bulk: {
      const RecordBooks& books = books_of(op.row.record);
      ctx.database.with_connection(run);
      announce_change(ctx, books.target.area, books.target.record_word, kEveryRecord, std::nullopt);
      return encoded(op, result, ctx.forms);
    }
    case Books::Transfer: {
      const RecordBooks& books = books_of(op.row.record);
      ctx.database.with_connection(run);
      for (const std::string& id : calls.written(result))
        announce_change(ctx, books.target.area, books.target.record_word, id, std::nullopt);
      return encoded(op, result, ctx.forms);
    }
  }
  return nullptr;
}

}  // namespace

bool prepare_kept_read(const Operation& op, database::Database& db, const Json& args,
                       models::WrittenForms forms) {
  const KeptReadKey key{op.row.name, args, forms};
  std::unique_ptr<MakingAhead> making;
  std::unique_ptr<database::Readers::Borrowed> reader;
  db.with_connection([&](Connection& c) {
    const auto stamp = c.change_stamp();
    if (!stamp || kept_reply(c, key, *stamp) || reply_being_made(c, key, *stamp).valid() ||
        made_ahead_not_kept(c, key, *stamp))
      return;
    const auto readers = database::Readers::of(c);
    if (!readers) return;
    reader = std::make_unique<database::Readers::Borrowed>(*readers);
    // The reader's snapshot starts here, while nothing can write: what it
    // reads is the database at `stamp`, whatever is written after.
    (**reader).execute_batch("BEGIN; SELECT COUNT(*) FROM sqlite_schema;");
    making = std::make_unique<MakingAhead>(db, c, key, *stamp);
  });
  if (!making) return false;
  std::any result;
  try {
    std::any values = read_arguments(op, args);
    op.calls.run(**reader, values, result);
  } catch (...) {
    (**reader).execute_batch("ROLLBACK;");
    throw;
  }
  (**reader).execute_batch("COMMIT;");
  reader.reset();
  making->finish(std::make_shared<const OrderedJson>(encoded(op, result, forms)));
  return true;
}

OrderedJson run_operation(const Operation& op, HandlerContext& ctx, Json args) {
  const auto& failures = op.row.failures;
  std::any values = read_arguments(op, args);
  try {
    return booked(op, ctx, args, values);
  } catch (const DatabaseError& e) {
    if (failures.store_failures_invalid) throw BoundaryError::invalid(e.what());
    // The store's own refusals of what was sent read as on every other road.
    if (failures.invalid_data_invalid && e.kind() == DatabaseError::Kind::InvalidData)
      throw BoundaryError::invalid(e.refuses_write() ? std::string(e.what())
                                                     : std::string(e.detail()));
    if (!failures.missing_word.empty() && e.kind() == DatabaseError::Kind::NotFound)
      throw BoundaryError::deleted(failures.missing_word);
    throw;
  } catch (const services::AnalysisError&) {
    if (failures.beyond_calendar_invalid) throw BoundaryError::invalid(kDaysBeyondCalendar);
    throw;
  }
}

}  // namespace vk::boundary
