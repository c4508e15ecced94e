/*
 * Each handler decodes its arguments before it asks for the connection, so a malformed call fails
 * without touching the store. Reads encode what the shared body returns. Creating and updating
 * hand create_record or update_record two callables, one that does the work and one that produces
 * the reply. Deletions and bulk changes run the body first and call after_delete once it has
 * returned, so a body that throws leaves no bookkeeping behind.
 */
#include "boundary/handlers_structure.h"

#include <optional>
#include <string>
#include <utility>

#include "boundary/arguments.h"
#include "boundary/boundary_error.h"
#include "boundary/dispatch.h"
#include "boundary/record_args.h"
#include "boundary/write_bookkeeping.h"
#include "commands/ops_structure.h"
#include "database/database_error.h"
#include "models/category.h"
#include "models/category_rule.h"

namespace vk::boundary::structure {
namespace {

using args::ById;
using args::Wrapped;
using database::Connection;
using database::DatabaseError;
using models::Json;

// An absent field stays nullopt and goes to build_category_rule as such; no default is chosen
// here.
struct RuleArgs {
  std::string category_id;
  std::string pattern;
  std::optional<std::string> field;

  // The table is a function-local static: built on the first call, once even with several threads,
  // and valid for the rest of the run, so returning a reference is sound.
  static const models::RecordSpec<RuleArgs>& spec() {
    static const models::RecordSpec<RuleArgs> s(
        "RuleArgs", {
                        models::field("categoryId", &RuleArgs::category_id),
                        models::field("pattern", &RuleArgs::pattern),
                        models::field("field", &RuleArgs::field),
                    });
    return s;
  }
};

struct RuleId {
  std::string rule_id;

  static const models::RecordSpec<RuleId>& spec() {
    static const models::RecordSpec<RuleId> s("RuleId",
                                              {models::field("ruleId", &RuleId::rule_id)});
    return s;
  }
};

// save_rule is optional so that "not given" stays distinct from an explicit false; both reach the
// shared body unchanged.
struct BatchArgs {
  std::string keyword;
  std::string category_id;
  bool match_uncategorized_only = false;
  std::optional<bool> save_rule;

  static const models::RecordSpec<BatchArgs>& spec() {
    static const models::RecordSpec<BatchArgs> s(
        "BatchArgs",
        {
            models::field("keyword", &BatchArgs::keyword),
            models::field("categoryId", &BatchArgs::category_id),
            models::field("matchUncategorizedOnly", &BatchArgs::match_uncategorized_only),
            models::field("saveRule", &BatchArgs::save_rule),
        });
    return s;
  }
};

// The two targets differ in their leases: a category can be leased, while a rule has no lease kind
// and carries nullopt. The deletions reuse only the record word from here and name area and lease
// kind themselves.
const WriteTarget kCategory{
    "category", RecordTable::Categories, Area::Structure, LeasableWire::Category, {}};
const WriteTarget kRule{"rule", RecordTable::CategoryRules, Area::Structure, std::nullopt, {}};
// The bulk categorisations change many transactions: one notice for all.
constexpr const char* kTransactionWord = "transaction";
constexpr const char* kEveryRecord = "*";

// Serves both the plain read and the reply of create and update, so a category looks the same
// whichever call returned it.
models::Category read_category(Connection& c, const std::string& id) {
  return commands::get_category::db_work(c, id);
}

}  // namespace

models::OrderedJson h_get_categories(HandlerContext& ctx, Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::get_categories::db_work(c); }));
}

models::OrderedJson h_get_category(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<ById>(args);
  return encode_result(
      ctx.database.with_connection([&](Connection& c) { return read_category(c, decoded.id); }));
}

models::OrderedJson h_create_category(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::CreateCategoryRequest>>(args);
  // The request is moved from here; decoded.request must not be read after this line.
  models::Category category = models::Category::from_request(std::move(decoded.request));
  // The work callable moves category into the store, so it can run only once: a second run would
  // insert a moved-from record. The id it returns is what read_category is given to look up.
  return encode_result(create_record(
      ctx, kCategory,
      [&](Connection& c) { return commands::create_category::db_work(c, std::move(category)).id; },
      read_category));
}

models::OrderedJson h_update_category(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::UpdateCategoryRequest>>(args);
  // A reference into decoded, which the callable also uses, so decoded has to stay alive until
  // update_record returns. args is passed on as well because the expected version is a member
  // beside the request, not inside it.
  const auto& request = decoded.request;
  return encode_result(update_record(
      ctx, kCategory, request.id, args,
      [&](Connection& c) { commands::update_category::db_work(c, request); }, read_category));
}

models::OrderedJson h_delete_category(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<ById>(args);
  ctx.database.with_connection(
      [&](Connection& c) { commands::delete_category::db_work(c, decoded.id); });
  // Runs after with_connection has returned. Had the body thrown, this line would be skipped and
  // the leases would stay as they were.
  after_delete(ctx, Area::Structure, kCategory.record_word, decoded.id, LeasableWire::Category);
  return Json{{"deleted", true}};
}

models::OrderedJson h_get_category_rules(HandlerContext& ctx, Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::get_category_rules::db_work(c); }));
}

models::OrderedJson h_get_user_category_rules(HandlerContext& ctx, Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::get_user_category_rules::db_work(c); }));
}

models::OrderedJson h_create_category_rule(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<RuleArgs>(args);
  // Built before the connection is taken, so a rule that cannot be built fails without holding it.
  // The same object is stored and returned, hence const.
  const models::CategoryRule rule =
      commands::build_category_rule(decoded.category_id, decoded.pattern, decoded.field);
  // The reply is the rule as built: a rule carries no version or stamp of its own.
  return encode_result(create_record(
      ctx, kRule,
      [&](Connection& c) { return commands::create_category_rule::db_work(c, rule).id; },
      [&](Connection&, const std::string&) { return rule; }));
}

models::OrderedJson h_delete_user_category_rule(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<RuleId>(args);
  const bool removed = ctx.database.with_connection([&](Connection& c) {
    return commands::delete_user_category_rule::db_work(c, decoded.rule_id);
  });
  // The body reports whether a row went. With false nothing changed, so there is no bookkeeping,
  // yet the call still succeeds and answers {"deleted": false}.
  if (removed) after_delete(ctx, Area::Structure, kRule.record_word, decoded.rule_id, std::nullopt);
  return Json{{"deleted", removed}};
}

models::OrderedJson h_auto_categorize(HandlerContext& ctx, Json) {
  auto result = ctx.database.with_connection(
      [](Connection& c) { return commands::auto_categorize_transactions::db_work(c); });
  // The area is Money although the handler sits among the structure ones, because the rows that
  // change are transactions. The result is held in a variable so that the notice precedes the
  // encoding.
  after_delete(ctx, Area::Money, kTransactionWord, kEveryRecord, std::nullopt);
  return encode_result(result);
}

models::OrderedJson h_batch_categorize(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<BatchArgs>(args);
  // This body takes the database itself rather than a connection, so unlike its neighbours the
  // handler does not wrap it in with_connection.
  const commands::BatchCategorizeResult result = commands::ops_batch_categorize_transactions(
      ctx.database, decoded.keyword, decoded.category_id, decoded.match_uncategorized_only,
      decoded.save_rule);
  after_delete(ctx, Area::Money, kTransactionWord, kEveryRecord, std::nullopt);
  return encode_result(result);
}

}  // namespace vk::boundary::structure
