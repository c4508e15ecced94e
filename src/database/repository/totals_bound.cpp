/*
 * Adds up magnitudes in whole units and keeps the sum in a memo on the connection, stamped with
 * SQLite's change counter and data version. A reader gets the sum only while both stamps still
 * match. BoundWrite compares the counter before a write and restamps the memo after it, so a
 * change made outside it leaves the stamp behind and the sum unused.
 */
#include "database/repository/totals_bound.h"

#include <sqlite3.h>

#include <memory>

#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

using u128 = unsigned __int128;

// Far above the range of money amounts and far below the accumulator's
// own limit, so adding two saturated sums cannot wrap.
constexpr u128 kSaturated = u128(1) << 126;
// An amount with decimals: one for the decimals, one for the rounding.
constexpr u128 kFractionUnits = 2;

constexpr std::string_view kMemo = "totals bound";

struct Kept {
  int64_t changes = 0;
  int64_t data_version = 0;
  MagnitudeBound bound;
};

int64_t data_version(Connection& connection) {
  Statement st = connection.prepare("PRAGMA data_version");
  return st.step() ? st.column_int64(0) : -1;
}

Kept* kept(Connection& connection) { return static_cast<Kept*>(connection.memo(kMemo).get()); }

}  // namespace

void MagnitudeBound::add_units(u128 units) {
  // The first test must come first: with units below kSaturated the subtraction cannot wrap.
  sum_ = units >= kSaturated || sum_ >= kSaturated - units ? kSaturated : sum_ + units;
}

void MagnitudeBound::add(std::string_view s) {
  // The stored form first ("-12.50"): integer digits, then whether any
  // decimal is not zero.
  std::string_view rest = s;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  u128 whole = 0;
  size_t digits = 0;
  bool point = false, fraction = false, plain = !rest.empty();
  for (char c : rest) {
    if (c >= '0' && c <= '9') {
      if (point) {
        fraction = fraction || c != '0';
      } else if (++digits <= 38) {
        // Up to 38 digits stay below 2^127 and so fit; from the 39th on the amount counts as
        // saturated, leading zeros included.
        whole = whole * 10 + u128(c - '0');
      } else {
        whole = kSaturated;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      plain = false;
      break;
    }
  }
  if (plain && digits > 0) {
    add_units(whole);
    // "-12.50" adds 12 and then 2, so 14; "-12.00" adds 12 alone.
    if (fraction) add_units(kFractionUnits);
    return;
  }
  // Anything but plain digits with at most one point, such as "1e3" or empty text, is left to the
  // general parser.
  add(parse_decimal(s));
}

void MagnitudeBound::add(const models::Decimal& amount) {
  u128 unit = 1;
  for (uint32_t i = 0; i < amount.scale(); ++i) unit *= 10;
  add_units(amount.coefficient() / unit);
  // Coefficient 1250 at scale 2 gives 12 with remainder 50, so 14 units, as the text "12.50" does.
  if (amount.coefficient() % unit != 0) add_units(kFractionUnits);
}

void MagnitudeBound::add(const MagnitudeBound& other) { add_units(other.sum_); }

std::optional<MagnitudeBound> kept_totals_bound(Connection& connection) {
  const Kept* k = kept(connection);
  if (k == nullptr || k->changes != sqlite3_total_changes64(connection.raw()) ||
      k->data_version != data_version(connection))
    return std::nullopt;
  return k->bound;
}

void keep_totals_bound(Connection& connection, const MagnitudeBound& bound) {
  connection.memo(kMemo) = std::make_shared<Kept>(
      Kept{sqlite3_total_changes64(connection.raw()), data_version(connection), bound});
}

void drop_totals_bound(Connection& connection) { connection.memo(kMemo).reset(); }

BoundWrite::BoundWrite(Connection& connection) : connection_(connection) {
  const Kept* k = kept(connection);
  current_ = k != nullptr && k->changes == sqlite3_total_changes64(connection.raw());
}

void BoundWrite::raise(const models::Decimal& amount) {
  Kept* k = kept(connection_);
  if (!current_ || k == nullptr) return;
  k->bound.add(amount);
  // Only the counter is restamped. The data version stays as it was, so a commit by another
  // connection still makes the bound stale at the next read.
  k->changes = sqlite3_total_changes64(connection_.raw());
}

void BoundWrite::done() {
  Kept* k = kept(connection_);
  if (!current_ || k == nullptr) return;
  k->changes = sqlite3_total_changes64(connection_.raw());
}

}  // namespace vk::database::repository
