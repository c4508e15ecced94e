/*
 * Refuses a write once the stored magnitudes no longer fit, trusting a cheap upper bound to accept
 * but only a full pass to refuse. A single write is judged after it is in the table, by
 * require_readable_totals. A bulk writer calls TotalsGuard's check before storing a row and count
 * after it, so that a full pass made inside check covers exactly the rows counted so far.
 */
#include "database/repository/totals_guard.h"

#include <exception>

#include "database/repository/raw_columns.h"
#include "database/repository/store_function.h"
#include "database/repository/store_messages.h"
#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

constexpr const char* kMagnitudesState = "vk.amount-magnitudes";

struct MagnitudesState {
  MagnitudeBound bound;
  std::exception_ptr failure;  // no exception may cross into SQLite
};

// vk_amount_magnitudes(state, amount): adds the amount's magnitude.
void magnitudes_step(sqlite3_context*, int argc, sqlite3_value** argv) {
  if (argc != 2) return;
  auto* state = static_cast<MagnitudesState*>(sqlite3_value_pointer(argv[0], kMagnitudesState));
  // After the first failure the remaining rows are passed over; the sum is discarded anyway.
  if (state == nullptr || state->failure) return;
  try {
    if (auto amount = raw::text(argv[1])) state->bound.add(*amount);
  } catch (...) {
    state->failure = std::current_exception();
  }
}

constexpr StoreAggregate kMagnitudes{"vk_amount_magnitudes", 2, magnitudes_step};

}  // namespace

MagnitudeBound stored_magnitude_bound(Connection& connection) {
  MagnitudesState state;
  Statement transactions = prepare_with_aggregate(
      connection, "SELECT vk_amount_magnitudes(?1, amount) FROM transactions", kMagnitudes, &state,
      kMagnitudesState);
  transactions.run();
  // Rethrown only here, once SQLite's own frames have returned.
  if (state.failure) std::rethrow_exception(state.failure);
  Statement st = connection.prepare(
      "SELECT starting_balance FROM accounts UNION ALL SELECT amount FROM budgets");
  while (st.step())
    if (!st.column_is_null(0)) state.bound.add(st.column_text(0));
  return state.bound;
}

void require_readable_totals(Connection& connection) {
  // The bound the store keeps is an upper one: only the exact figure of a
  // full pass may refuse.
  if (auto kept = kept_totals_bound(connection); kept && kept->fits()) return;
  const MagnitudeBound exact = stored_magnitude_bound(connection);
  if (!exact.fits()) throw DatabaseError::write_refused(messages::kTotalsWouldLeaveRange);
  // Lets the next guarded write be answered without a pass, as long as the figure stays current.
  keep_totals_bound(connection, exact);
}

void TotalsGuard::read() {
  if (read_) return;
  if (auto kept = kept_totals_bound(connection_)) {
    bound_ = *kept;
  } else {
    bound_ = stored_magnitude_bound(connection_);
    // Marks the bound as exact, so that a later check that does not fit refuses without a second
    // pass.
    exact_ = true;
  }
  read_ = true;
}

void TotalsGuard::check(const models::Decimal& amount) {
  read();
  // Works on a copy, so a refused amount leaves the running bound untouched.
  MagnitudeBound after = bound_;
  after.add(amount);
  if (after.fits()) return;
  if (!exact_) {
    // The amounts counted so far are in the table: a full pass now is exact.
    bound_ = stored_magnitude_bound(connection_);
    exact_ = true;
    after = bound_;
    after.add(amount);
    if (after.fits()) return;
  }
  throw DatabaseError::write_refused(messages::kTotalsWouldLeaveRange);
}

void TotalsGuard::count(const models::Decimal& amount) {
  read();
  // Exactness survives this: a full pass plus each amount stored since equals what a new pass
  // would give.
  bound_.add(amount);
}

}  // namespace vk::database::repository
