// The lean listing the reports and budget statuses read: per transaction
// only what they add up and group by, instead of the whole record.
//
// It lists exactly the rows that get_transactions (transaction_listing.h)
// would list for the same date bounds, in the same order (date, then
// created_at, both descending as stored text, then newest row first), and
// reads each value by the same lenient rules: an unreadable amount is 0, an
// unreadable date today's UTC date, an unknown type expense, is_split true
// only for the integer 1. A row that the full listing leaves out because
// one of its columns cannot be read (a required column NULL or of another
// storage class, text that is not UTF-8, and so on) is left out here too,
// whichever column it is. A failure while stepping is DatabaseError::Sqlite.
//
// The caller holds the connection lock (run inside Database::with_connection).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/sqlite.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"

namespace vk::database::repository {

// One transaction as the reports see it. The texts view the ReportRows that
// holds the row; they live as long as it does.
struct ReportRow {
  models::Date date;
  models::Decimal amount;
  models::TransactionType transaction_type = models::TransactionType::Expense;
  bool is_split = false;
  // For a transfer, the balances' direction read from the description
  // (models::transfer_direction).
  int8_t transfer_direction = 0;
  std::string_view account_id;
  std::optional<std::string_view> category_id;
};

class ReportRows {
 public:
  ReportRows() = default;
  ReportRows(ReportRows&&) = default;
  ReportRows& operator=(ReportRows&&) = default;
  ReportRows(const ReportRows&) = delete;
  ReportRows& operator=(const ReportRows&) = delete;

  std::vector<ReportRow> rows;

  // A stable copy of an id text; equal texts share one copy.
  std::string_view keep(std::string_view text);

  // Appends other's rows after these; the texts they view stay alive here.
  void append(ReportRows&& other);

 private:
  std::deque<std::string> texts_;
  std::unordered_set<std::string_view> index_;
  // The texts of lists appended; a deque keeps its elements in place when
  // it moves.
  std::deque<std::deque<std::string>> appended_texts_;
};

// The rows dated from `start` to `end` (inclusive bounds on the stored date
// text, as the listing's filter; a missing bound sets none), and only those
// whose type reads as `only_type` when one is given.
ReportRows list_report_rows(Connection& connection, const std::optional<models::Date>& start,
                            const std::optional<models::Date>& end,
                            std::optional<models::TransactionType> only_type = std::nullopt);

// Every row whose date falls in one of the latest `months` calendar months
// that hold any row other than a split parent, as the full listing would
// give them (a row whose stored date cannot be read counts in today's
// month, wherever its text sorts). Rows of earlier months may be included
// too; the caller keeps the latest months. Reads the rows of those months
// and only the date index for the rest.
ReportRows list_latest_month_rows(Connection& connection, uint64_t months);

}  // namespace vk::database::repository
