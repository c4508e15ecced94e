// The transaction's field names in the order of its field table
// (transaction.cpp). Made by tools/interface_tables: do not edit
// (scripts/check-generated fails when it differs from what the tool makes).
// The store's column table and the listing's columns are held to it when
// compiling, so a field added to the record and not to them fails the build.
#pragma once

#include <array>
#include <string_view>

namespace vk::models {

inline constexpr std::array<std::string_view, 19> kTransactionFieldNames{{
    "id",
    "account_id",
    "transaction_type",
    "amount",
    "date",
    "description",
    "category_id",
    "payee",
    "notes",
    "status",
    "is_split",
    "parent_transaction_id",
    "recurring_id",
    "transfer_account_id",
    "transfer_pair_id",
    "imported_id",
    "created_at",
    "updated_at",
    "row_version",
}};

}  // namespace vk::models
