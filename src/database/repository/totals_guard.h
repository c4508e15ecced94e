// Keeping every total of the budget readable: the reports add amounts
// across accounts, categories and months, and the bound of totals_bound.h
// says when none of those sums can leave the range of money amounts.
//
// A write that adds or changes an amount of the totals (a transaction's, an
// account's starting balance, a budget's) runs inside a savepoint and asks
// require_readable_totals afterwards; the bulk writers (statement import,
// backup restore) count their rows through a TotalsGuard instead of a pass
// per row. Either refuses with DatabaseError::write_refused
// (messages::kTotalsWouldLeaveRange), and the caller's savepoint takes the
// write back.
//
// The exact figure is one pass over every stored amount, added up inside
// SQLite by an aggregate of the store's own (vk_amount_magnitudes,
// store_function.h).
//
// The caller holds the connection lock.
#pragma once

#include "database/repository/totals_bound.h"
#include "database/sqlite.h"
#include "models/decimal.h"

namespace vk::database::repository {

// The exact bound, from one pass over every stored amount.
MagnitudeBound stored_magnitude_bound(Connection& connection);

// Refuses when the magnitudes of every stored amount no longer fit. The
// bound the store keeps answers while it is current and fits; otherwise one
// pass decides, and its figure is kept.
void require_readable_totals(Connection& connection);

// The same rule for a bulk writer: the bound is read the first time an
// amount is checked (the kept one when current, else a full pass), and each
// counted amount is added to it in memory.
class TotalsGuard {
 public:
  explicit TotalsGuard(Connection& connection) : connection_(connection) {}
  // Throws when storing the amount would leave the totals unreadable;
  // nothing is counted then.
  void check(const models::Decimal& amount);
  // Counts an amount once it is stored.
  void count(const models::Decimal& amount);

 private:
  void read();
  Connection& connection_;
  MagnitudeBound bound_;
  bool read_ = false;
  bool exact_ = false;  // from a full pass, not the bound the store keeps
};

}  // namespace vk::database::repository
