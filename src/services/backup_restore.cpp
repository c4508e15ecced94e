// The restore proper: the seven lists of a parsed backup document, inserted
// in dependency order, one SQLite transaction per list.
//
// A restore brings back what an older program stored, so it mends rather
// than refuses what the store now limits: a text longer than its field
// allows is cut to the limit, and a record whose id is too long for any
// command to name is given a new one, every reference to it following.
// The new id is derived from the old one, so restoring the same file again
// still finds the record stored and adds nothing.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/crypto.h"
#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/bulk_write.h"
#include "database/repository/categories_store.h"
#include "database/repository/goals_store.h"
#include "database/repository/record_tables.h"
#include "database/repository/recurring_store.h"
#include "database/repository/savepoint.h"
#include "database/repository/text_limits.h"
#include "database/repository/transaction_inserter.h"
#include "models/id_length.h"
#include "services/backup.h"

namespace vk::services::backup {

namespace repo = database::repository;
using database::Connection;
using database::DatabaseError;

namespace {

// How one list is restored.
template <class R>
struct ListRule {
  const char* kind;         // opens the list's messages: "Category parse error: ..."
  repo::RecordTable table;  // where its rows live
  std::string R::*label;    // names a record in messages
  std::optional<std::string> R::*parent = nullptr;  // a row of the same list it needs first
  // With a parent: a cycle of parents is broken by storing one of its
  // records without its parent, and a record whose parent the budget does
  // not hold when its turn comes (not in the file, or refused) is stored
  // without it; else these rows, and every row that names them, would fail
  // on their foreign keys. Each repair is reported with these texts.
  const char* cycle_broken = nullptr;
  const char* parent_missing = nullptr;
};

// Decoded records in an order where every record comes after the record of
// the same list that it names as its parent; otherwise file order. A parent
// outside the list (already stored, or missing) imposes nothing. A cycle is
// found at the first of its records that the walk meets again; with
// break_cycles that record loses its parent (and is listed in `broken`) and
// comes first, its cycle after it; otherwise the cycle's rows come in walk
// order and then fail on their foreign key.
template <class R>
std::vector<const R*> dependency_order(std::vector<R>& records,
                                       std::optional<std::string> R::*parent, bool break_cycles,
                                       std::vector<const R*>& broken) {
  std::vector<const R*> out;
  out.reserve(records.size());
  if (parent == nullptr) {
    for (const auto& r : records) out.push_back(&r);
    return out;
  }
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) index.emplace(records[i].id, i);
  enum : char { Pending, Visiting, Done };
  std::vector<char> state(records.size(), Pending);
  std::vector<size_t> chain;
  for (size_t start = 0; start < records.size(); ++start) {
    // Walk up the parents that are still pending, then emit from the top.
    chain.clear();
    size_t i = start;
    while (state[i] == Pending) {
      state[i] = Visiting;
      chain.push_back(i);
      const auto& p = records[i].*parent;
      if (!p) break;
      auto it = index.find(*p);
      if (it == index.end()) break;
      i = it->second;
    }
    size_t top = chain.size();  // where the emitting begins, from the end
    if (break_cycles && !chain.empty() && state[i] == Visiting && chain.back() != i) {
      // chain[k] .. chain.back() is the cycle, entered at chain[k] == i.
      const size_t k =
          static_cast<size_t>(std::find(chain.begin(), chain.end(), i) - chain.begin());
      records[i].*parent = std::nullopt;
      broken.push_back(&records[i]);
      state[i] = Done;
      out.push_back(&records[i]);
      for (size_t j = chain.size(); j-- > k + 1;) {
        state[chain[j]] = Done;
        out.push_back(&records[chain[j]]);
      }
      top = k;
    } else if (break_cycles && !chain.empty() && state[i] == Visiting &&
               records[i].*parent == records[i].id) {
      // A record that names itself as its parent.
      records[i].*parent = std::nullopt;
      broken.push_back(&records[i]);
    }
    for (size_t j = top; j-- > 0;) {
      state[chain[j]] = Done;
      out.push_back(&records[chain[j]]);
    }
  }
  return out;
}

template <class R>
R decode_record(const models::Json& value) {
  return models::decode<R>(value);
}

// Documents written before accounts had a starting_balance member carry the
// opening balance in balance; a current one carries the derived balance
// there and its own starting_balance, zero included.
template <>
models::Account decode_record<models::Account>(const models::Json& value) {
  models::Account a = models::decode<models::Account>(value);
  if (value.is_object() && !value.contains("starting_balance")) a.starting_balance = a.balance;
  return a;
}

// A record's label as its message shows it: a label far longer than any
// real one (refused for that very reason) is cut, not repeated whole.
std::string shown_label(const std::string& label) {
  constexpr size_t kShown = 100;
  if (label.size() <= kShown) return label;
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) --end;
  return label.substr(0, end) + "\u2026";
}

constexpr const char* kCycleBroken =
    "restored without its parent, which would have made it its own subcategory";
constexpr const char* kParentMissing = "restored without its parent, which is missing";
constexpr const char* kSplitCycleBroken =
    "restored without its split parent, which would have made it a part of itself";
constexpr const char* kSplitParentMissing = "restored without its split parent, which is missing";

std::string text_cut(const repo::TextCut& cut) {
  return "restored with its " + std::string(cut.field) + " cut to " + std::to_string(cut.limit) +
         " characters";
}
const std::string kNewId = "restored under a new id, as its own was longer than " +
                           std::to_string(models::kMaxIdChars) + " characters";

// The id a record with an overlong id is restored under: the form of a new
// record id (8-4-4-4-12 lower-case hex, marked as a version-8 UUID), taken
// from a digest of the old id rather than drawn at random.
std::string derived_id(std::string_view old_id) {
  const base::crypto::Sha256 digest = base::crypto::sha256("vornkettle restored id\n", old_id);
  std::array<uint8_t, 16> b{};
  std::copy_n(digest.begin(), b.size(), b.begin());
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x80);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[b[i] >> 4];
    id += kHex[b[i] & 0x0F];
  }
  return id;
}

// Old id to new, for one list.
using Renames = std::unordered_map<std::string, std::string>;

class Restore {
 public:
  explicit Restore(Connection& connection) : c_(connection) {}

  // create(const R&) stores one record.
  template <class R, class Create>
  void list(const std::vector<models::Json>& values, const ListRule<R>& rule, Create&& create) {
    std::vector<R> records;
    records.reserve(values.size());
    for (const auto& v : values) {
      try {
        records.push_back(decode_record<R>(v));
      } catch (const models::DecodeError& e) {
        messages_.push_back(std::string(rule.kind) + " parse error: " + e.what());
      } catch (const models::DecimalError& e) {
        messages_.push_back(std::string(rule.kind) + " parse error: " + e.what());
      }
    }
    if (records.empty()) return;

    // Repairs made before storing, listed once the record is stored.
    std::unordered_map<const R*, std::vector<std::string>> repairs;
    Renames& renamed = renamed_[rule.table];
    for (R& r : records) {
      if (!models::is_overlong_id(r.id)) continue;
      std::string id = derived_id(r.id);
      renamed.emplace(std::move(r.id), id);
      r.id = std::move(id);
      repairs[&r].push_back(kNewId);
    }
    if (!renamed.empty()) any_renamed_ = true;
    for (R& r : records) {
      if (any_renamed_) carry_references(r);
      for (const repo::TextCut& cut : repo::cut_to_text_limits(r))
        repairs[&r].push_back(text_cut(cut));
    }

    std::vector<const R*> broken;
    const std::vector<const R*> order =
        dependency_order(records, rule.parent, rule.cycle_broken != nullptr, broken);

    // Transactions, the one list that can be large, go through the store's
    // bulk path; the others are a savepoint of their own.
    using Unit = std::conditional_t<std::is_same_v<R, models::Transaction>, repo::BulkWrite,
                                    repo::Savepoint>;
    Unit unit(c_, "restore_list");
    if constexpr (std::is_same_v<R, models::Transaction>) unit.expect_rows(records.size());
    repo::RowsById stored(c_, rule.table);
    auto message = [&](const R& r, const std::string& text) {
      messages_.push_back(std::string(rule.kind) + " '" + shown_label(r.*rule.label) +
                          "': " + text);
    };
    for (const R* r : order) {
      // A record the budget already holds stays as it is stored.
      if (stored.contains(r->id)) continue;
      // Parents come first, so by now the parent is stored or never will be.
      std::optional<R> orphan;
      if (rule.parent_missing != nullptr && (*r).*rule.parent &&
          !stored.contains(*((*r).*rule.parent))) {
        orphan.emplace(*r);
        (*orphan).*rule.parent = std::nullopt;
      }
      try {
        create(orphan ? *orphan : *r);
        if (!repairs.empty())
          if (auto it = repairs.find(r); it != repairs.end())
            for (const std::string& text : it->second) message(*r, text);
        if (orphan)
          message(*r, rule.parent_missing);
        else if (std::find(broken.begin(), broken.end(), r) != broken.end())
          message(*r, rule.cycle_broken);
      } catch (const DatabaseError& e) {
        // Some failures (a full disk, I/O) end the whole transaction; the
        // list is then lost and the restore cannot go on as one unit.
        if (!repo::transaction_open(c_)) throw;
        message(*r, e.what());
      } catch (const models::DecimalError& e) {
        message(*r, e.what());
      }
    }
    if constexpr (std::is_same_v<R, models::Transaction>)
      unit.commit();
    else
      unit.release();
  }

  void finish() const {
    if (messages_.empty()) return;
    std::string text = "Backup imported with " + std::to_string(messages_.size()) + " errors: ";
    for (size_t i = 0; i < messages_.size(); ++i) {
      if (i > 0) text += "; ";
      text += messages_[i];
    }
    throw DatabaseError::invalid_data(text);
  }

 private:
  // Carries references to records of this list or an earlier one that were
  // given new ids.
  void carry(std::string& id, repo::RecordTable table) {
    const Renames& renamed = renamed_[table];
    if (renamed.empty()) return;
    if (auto it = renamed.find(id); it != renamed.end()) id = it->second;
  }
  void carry(std::optional<std::string>& id, repo::RecordTable table) {
    if (id) carry(*id, table);
  }
  void carry_references(models::Category& c) { carry(c.parent_id, repo::RecordTable::Categories); }
  void carry_references(models::Account&) {}
  void carry_references(models::Budget& b) { carry(b.category_id, repo::RecordTable::Categories); }
  void carry_references(models::RecurringTransaction& r) {
    carry(r.account_id, repo::RecordTable::Accounts);
    carry(r.category_id, repo::RecordTable::Categories);
  }
  void carry_references(models::SavingsGoal& g) {
    carry(g.account_id, repo::RecordTable::Accounts);
  }
  void carry_references(models::Transaction& t) {
    carry(t.account_id, repo::RecordTable::Accounts);
    carry(t.transfer_account_id, repo::RecordTable::Accounts);
    carry(t.category_id, repo::RecordTable::Categories);
    carry(t.recurring_id, repo::RecordTable::RecurringTransactions);
    carry(t.parent_transaction_id, repo::RecordTable::Transactions);
  }
  void carry_references(models::CategoryRule& r) {
    carry(r.category_id, repo::RecordTable::Categories);
  }

  Connection& c_;
  std::vector<std::string> messages_;
  std::map<repo::RecordTable, Renames> renamed_;
  bool any_renamed_ = false;  // most files have no id to rename: carry nothing then
};

}  // namespace

void restore_backup(Connection& connection, const BackupData& data) {
  using namespace models;
  // The store's create operation for records of which a budget has few.
  auto with = [&connection](auto create) {
    return [&connection, create](const auto& record) { create(connection, record); };
  };
  Restore restore(connection);
  // A row after which an account's balance or a total of the budget could
  // no longer be read is refused like any other row that cannot be stored.
  repo::BalanceGuard balances(connection);
  auto guarded = [&balances, &connection](auto create, auto amount) {
    return [&balances, &connection, create, amount](const auto& record) {
      balances.check_amount(record.*amount);
      create(connection, record);
      balances.count_amount(record.*amount);
    };
  };
  restore.list(data.categories,
               ListRule<Category>{"Category", repo::RecordTable::Categories, &Category::name,
                                  &Category::parent_id, kCycleBroken, kParentMissing},
               with(repo::create_category));
  restore.list(data.accounts,
               ListRule<Account>{"Account", repo::RecordTable::Accounts, &Account::name},
               guarded(repo::create_account, &Account::starting_balance));
  restore.list(data.budgets, ListRule<Budget>{"Budget", repo::RecordTable::Budgets, &Budget::name},
               guarded(repo::create_budget, &Budget::amount));
  restore.list(data.recurring,
               ListRule<RecurringTransaction>{"Recurring", repo::RecordTable::RecurringTransactions,
                                              &RecurringTransaction::description},
               with(repo::create_recurring));
  restore.list(data.goals,
               ListRule<SavingsGoal>{"Goal", repo::RecordTable::SavingsGoals, &SavingsGoal::name},
               with(repo::create_goal));
  repo::TransactionInserter transactions(connection);
  restore.list(data.transactions,
               ListRule<Transaction>{"Transaction", repo::RecordTable::Transactions,
                                     &Transaction::description, &Transaction::parent_transaction_id,
                                     kSplitCycleBroken, kSplitParentMissing},
               [&](const Transaction& t) {
                 balances.check(t);
                 transactions.insert(t);
                 balances.count(t);
               });
  restore.list(
      data.category_rules,
      ListRule<CategoryRule>{"Rule", repo::RecordTable::CategoryRules, &CategoryRule::pattern},
      with(repo::create_category_rule));
  restore.finish();
}

}  // namespace vk::services::backup
