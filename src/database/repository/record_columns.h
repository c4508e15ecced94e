// The column tables of the stored records (see column_table.h), in the
// order each record's mapper reads its columns. Every table's columns are
// those of the schema (migrations.cpp); which of them a statement takes:
//  - id and created_at are written once, by the INSERT;
//  - row_version is only read: the tables' triggers raise it;
//  - the write stamps (created_by, updated_by) belong to the boundary
//    (write_stamps.h) and are neither read nor written here.
#pragma once

#include "database/repository/column_table.h"

namespace vk::database::repository {

// An entry without a column_use is one that both the INSERT and the UPDATE write and the mapper
// reads. Here that makes eight rewritten columns, from name to is_active plus updated_at, so an
// edit writes starting_balance and currency back even when only the name changed. The INSERT takes
// ten of the eleven columns, because row_version is left to the trigger. The 11 counts the
// entries, so adding a column means changing both.
inline constexpr ColumnTable<11> kAccountColumns{"accounts",
                                                 {{
                                                     {"id", column_use::kOnce},
                                                     {"name"},
                                                     {"account_type"},
                                                     {"starting_balance"},
                                                     {"currency"},
                                                     {"institution"},
                                                     {"account_number_last4"},
                                                     {"is_active"},
                                                     {"created_at", column_use::kOnce},
                                                     {"updated_at"},
                                                     {"row_version", column_use::kStored},
                                                 }}};

// Differs from the accounts table in is_system, which is set by the INSERT and then left out of
// the UPDATE: an edit through this table cannot turn a system category into an ordinary one or
// back, whatever the record in memory says. parent_id is a plain entry, so moving a category under
// another parent is an ordinary edit. Seven columns are rewritten: name, category_type, color,
// icon, parent_id, is_active and updated_at.
inline constexpr ColumnTable<11> kCategoryColumns{"categories",
                                                  {{
                                                      {"id", column_use::kOnce},
                                                      {"name"},
                                                      {"category_type"},
                                                      {"color"},
                                                      {"icon"},
                                                      {"parent_id"},
                                                      {"is_system", column_use::kOnce},
                                                      {"is_active"},
                                                      {"created_at", column_use::kOnce},
                                                      {"updated_at"},
                                                      {"row_version", column_use::kStored},
                                                  }}};

// No entry here is open to rewriting, so this table gives an UPDATE nothing to set, and a rule is
// changed by making another one. The two last entries make the statements differ in width: a
// SELECT takes the seven kOnce columns, while the INSERT takes eight, those seven and
// is_user_created. Although row_version is unused here, read_row_version can still fetch it for
// CategoryRules, since it writes its own statement.
inline constexpr ColumnTable<9> kCategoryRuleColumns{
    "category_rules",
    {{
        {"id", column_use::kOnce},
        {"category_id", column_use::kOnce},
        {"pattern", column_use::kOnce},
        {"field", column_use::kOnce},
        {"is_regex", column_use::kOnce},
        {"priority", column_use::kOnce},
        {"created_at", column_use::kOnce},
        // Written when the rule is made; the rules are read without it.
        {"is_user_created", column_use::kInsert},
        // Kept by the table's trigger; rules are listed without it.
        {"row_version", column_use::kUnused},
    }}};

// recurring_store.cpp looks up every position and parameter by these names, so a renamed entry
// must be renamed there too. Of the 19 columns, the SELECT reads all, the INSERT binds 18
// (row_version is left out) and the UPDATE sets 16 (id and created_at drop out as well), with the
// id bound separately as its key. A new plain entry therefore needs a line in the mapper and a
// bind in both create_recurring and update_recurring.
inline constexpr ColumnTable<19> kRecurringColumns{"recurring_transactions",
                                                   {{
                                                       {"id", column_use::kOnce},
                                                       {"account_id"},
                                                       {"transaction_type"},
                                                       {"amount"},
                                                       {"description"},
                                                       {"category_id"},
                                                       {"payee"},
                                                       {"frequency"},
                                                       {"start_date"},
                                                       {"end_date"},
                                                       {"next_occurrence"},
                                                       {"day_of_month"},
                                                       {"day_of_week"},
                                                       {"auto_post"},
                                                       {"reminder_days"},
                                                       {"is_active"},
                                                       {"created_at", column_use::kOnce},
                                                       {"updated_at"},
                                                       {"row_version", column_use::kStored},
                                                   }}};

// The UPDATE rewrites the editable columns only: the links, the import key
// and created_at stay as stored.
inline constexpr ColumnTable<19> kTransactionColumns{
    "transactions",
    {{
        {"id", column_use::kOnce},
        {"account_id"},
        {"transaction_type"},
        {"amount"},
        {"date"},
        {"description"},
        {"category_id"},
        {"payee"},
        {"notes"},
        {"status"},
        {"is_split"},
        {"parent_transaction_id", column_use::kOnce},
        {"recurring_id", column_use::kOnce},
        {"transfer_account_id", column_use::kOnce},
        {"transfer_pair_id", column_use::kOnce},
        {"imported_id", column_use::kOnce},
        {"created_at", column_use::kOnce},
        {"updated_at"},
        {"row_version", column_use::kStored},
    }}};

// Unlike a category rule, whose category_id is fixed when it is made, a budget can be moved to
// another category by an ordinary edit, because category_id is a plain entry. The same holds for
// amount, period and both dates. The UPDATE thus sets nine of the twelve columns, and id,
// created_at and row_version are the three it leaves as stored.
inline constexpr ColumnTable<12> kBudgetColumns{"budgets",
                                                {{
                                                    {"id", column_use::kOnce},
                                                    {"name"},
                                                    {"category_id"},
                                                    {"amount"},
                                                    {"period"},
                                                    {"start_date"},
                                                    {"end_date"},
                                                    {"rollover"},
                                                    {"is_active"},
                                                    {"created_at", column_use::kOnce},
                                                    {"updated_at"},
                                                    {"row_version", column_use::kStored},
                                                }}};

// current_amount is rewritten together with the descriptive columns, so a record handed to the
// UPDATE must carry the present amount and not just the edited fields. The table has no is_active
// column as accounts and budgets do; status is the entry that records where a goal stands, and it
// too is open to edits. Eleven columns are rewritten and thirteen inserted out of the fourteen.
inline constexpr ColumnTable<14> kGoalColumns{"savings_goals",
                                              {{
                                                  {"id", column_use::kOnce},
                                                  {"name"},
                                                  {"goal_type"},
                                                  {"target_amount"},
                                                  {"target_date"},
                                                  {"current_amount"},
                                                  {"account_id"},
                                                  {"color"},
                                                  {"icon"},
                                                  {"notes"},
                                                  {"status"},
                                                  {"created_at", column_use::kOnce},
                                                  {"updated_at"},
                                                  {"row_version", column_use::kStored},
                                              }}};

// A cancellation is a record of the moment: made once, never rewritten.
inline constexpr ColumnTable<9> kCancelledSubscriptionColumns{
    "cancelled_subscriptions",
    {{
        {"id", column_use::kOnce},
        {"recurring_id", column_use::kOnce},
        {"description", column_use::kOnce},
        {"amount", column_use::kOnce},
        {"frequency", column_use::kOnce},
        {"cancelled_at", column_use::kOnce},
        {"reason", column_use::kOnce},
        {"estimated_yearly_savings", column_use::kOnce},
        {"created_at", column_use::kOnce},
    }}};

}  // namespace vk::database::repository
