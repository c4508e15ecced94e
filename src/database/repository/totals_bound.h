// The budget's totals and the bound the store keeps on them.
//
// The reports add amounts across accounts, categories and months, and give
// up a sum's smallest decimals when its integer part needs the room
// (Decimal::add_fitted). None of those sums can leave the range of money
// amounts while the magnitudes of every stored amount (each transaction's,
// each account's starting balance, each budget's) add up to no more than
// the largest coefficient. MagnitudeBound adds them up that way: an amount
// counts as its integer part, and one with decimals as two more (one for
// the decimals, one for what a sum may round up when it gives them up), so
// no amount's scale alone lowers the bound.
//
// The full pass over every stored amount costs 20-29 ms at 100,000
// transactions, once per guarded write. The store keeps the figure on the
// connection instead: every write of the store's own that stores an amount
// raises it by that amount (an amount replaced or deleted is never taken
// off, so the figure stays an upper bound), and every other write of the
// store's own that goes through BoundWrite carries it unchanged. Any change
// not made that way (plain SQL, another connection's commit) leaves it
// stale, and a savepoint taken back drops it. The guard (totals_guard.h)
// uses it when it is current and fits, and otherwise makes the full pass
// before it refuses anything.
//
// The caller holds the connection lock.
#pragma once

#include <optional>
#include <string_view>

#include "database/sqlite.h"
#include "models/decimal.h"

namespace vk::database::repository {

class MagnitudeBound {
 public:
  // Adds the magnitude of the amount a stored text stands for (unreadable
  // text adds 0, as the readers count it).
  void add(std::string_view amount_text);
  void add(const models::Decimal& amount);
  void add(const MagnitudeBound& other);
  // Whether every total made of these amounts is a money amount.
  bool fits() const { return sum_ <= models::Decimal::kMaxCoefficient; }

 private:
  void add_units(unsigned __int128 units);
  unsigned __int128 sum_ = 0;  // saturates far above the range
};

// The bound kept on the connection, when it is current.
std::optional<MagnitudeBound> kept_totals_bound(Connection& connection);

// Keeps `bound`, the bound of the database as it is now.
void keep_totals_bound(Connection& connection, const MagnitudeBound& bound);

// Forgets the kept bound (a write taken back, or one it cannot follow).
void drop_totals_bound(Connection& connection);

// One write of the store's own. Made before the statement runs; after it
// has run, raise() with each amount it stored (or nothing, for a write that
// stores none) keeps a current bound current.
class BoundWrite {
 public:
  explicit BoundWrite(Connection& connection);
  void raise(const models::Decimal& amount);
  void done();

 private:
  Connection& connection_;
  bool current_;
};

}  // namespace vk::database::repository
