// The handlers of the category and rule operations, and of the two bulk
// categorisations (which rewrite transactions and so belong to the area
// money; the rest to structure). The registry settles access and the
// maintenance sign first; each handler reads its arguments (decode_args),
// runs the shared body of commands/ops_structure.h and does the write
// bookkeeping of write_bookkeeping.h.
//
//   get_categories, get_category_rules,   arguments never read
//   get_user_category_rules,
//   auto_categorize_transactions
//   get_category                          {"id"}
//   create_category                       {"request"}; read back after the
//                                         stamp (row_version 2)
//   update_category                       {"request", "expected_row_version"?};
//                                         read back, two versions up
//   delete_category                       {"id"}; {"deleted": true} also for a
//                                         built-in or unknown id (nothing
//                                         changes then), leases and notice
//                                         all the same
//   create_category_rule                  {"categoryId", "pattern", "field"?};
//                                         the rule as built, stamped
//   delete_user_category_rule             {"ruleId"}; {"deleted": removed};
//                                         a notice only when one was removed
//   batch_categorize_transactions         {"keyword", "categoryId",
//                                         "matchUncategorizedOnly",
//                                         "saveRule"?}; a blank keyword is
//                                         invalid
//
// Category writes release the actor's category leases; rule writes and the
// bulk changes release none. The bulk changes stamp nothing and publish one
// notice with record id "*", also when they changed nothing. A store
// failure is an internal refusal with the store's text.
#pragma once

#include "boundary/registry.h"

namespace vk::boundary::structure {

models::OrderedJson h_get_categories(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_category(HandlerContext& ctx, models::Json args);
models::OrderedJson h_create_category(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_category(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_category(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_category_rules(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_user_category_rules(HandlerContext& ctx, models::Json args);
models::OrderedJson h_create_category_rule(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_user_category_rule(HandlerContext& ctx, models::Json args);
models::OrderedJson h_auto_categorize(HandlerContext& ctx, models::Json args);
models::OrderedJson h_batch_categorize(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::structure
