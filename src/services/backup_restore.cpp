// The restore proper: the seven lists of a parsed backup document, inserted
// in dependency order, one SQLite transaction per list.
//
// A restore brings back what an older program stored, so it mends rather
// than refuses what the store now limits: a text longer than its field
// allows is cut to the limit, and a record whose id is too long for any
// command to name is given a new one, every reference to it following.
// The new id is derived from the old one, so restoring the same file again
// still finds the record stored and adds nothing.
//
// Each list is read twice, element by element, from wherever the document
// lies (a file: backup_reader.h), and only a small entry per record is kept
// between the readings. Measured (bench/import_backup_bench.cpp,
// BM_BackupRestoreBySize): the 1,000,000-transaction file of 675 MiB
// restores with the process's peak 178 MiB above where it started, the
// 100,000-transaction one with 83 MiB, where holding the document and its
// records took 429 MiB for the latter (6.3 times its 68 MiB); the second
// reading costs less than the whole document's tree did.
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
  const char* list;         // the list's key in the file: "categories"
  repo::RecordTable table;  // where its rows live
  std::string R::*label;    // names a record in messages
  const char* label_key;    // the label's key in the file
  std::optional<std::string> R::*parent = nullptr;  // a row of the same list it needs first
  // With a parent: a cycle of parents is broken by storing one of its
  // records without its parent, and a record whose parent the budget does
  // not hold when its turn comes (not in the file, or refused) is stored
  // without it; else these rows, and every row that names them, would fail
  // on their foreign keys. Each repair is reported with these texts.
  const char* cycle_broken = nullptr;
  const char* parent_missing = nullptr;
};

// Where a record of a list stands while the list is planned: its place in
// the file's list, the first record of the list with its id (itself unless
// it is a later copy), and the record of the list its parent id names
// (kNone: none, or one the list does not hold).
constexpr size_t kNone = static_cast<size_t>(-1);
struct Entry {
  size_t position;
  size_t first;
  size_t parent = kNone;
  bool dropped = false;  // a later record with an earlier one's id
  bool broken = false;   // restored without its parent, to break a cycle
};

// The records in an order where every record comes after the record of the
// same list that it names as its parent; otherwise file order. A parent
// outside the list (already stored, or missing) imposes nothing. A cycle is
// found at the first of its records that the walk meets again; with
// break_cycles that record loses its parent (marked broken) and comes
// first, its cycle after it; otherwise the cycle's rows come in walk order
// and then fail on their foreign key.
std::vector<size_t> dependency_order(std::vector<Entry>& entries, bool break_cycles) {
  std::vector<size_t> out;
  out.reserve(entries.size());
  enum : char { Pending, Visiting, Done };
  std::vector<char> state(entries.size(), Pending);
  std::vector<size_t> chain;
  for (size_t start = 0; start < entries.size(); ++start) {
    // Walk up the parents that are still pending, then emit from the top.
    chain.clear();
    size_t i = start;
    while (state[i] == Pending) {
      state[i] = Visiting;
      chain.push_back(i);
      if (entries[i].parent == kNone) break;
      i = entries[i].parent;
    }
    size_t top = chain.size();  // where the emitting begins, from the end
    if (break_cycles && !chain.empty() && state[i] == Visiting && chain.back() != i) {
      // chain[k] .. chain.back() is the cycle, entered at chain[k] == i.
      const size_t k =
          static_cast<size_t>(std::find(chain.begin(), chain.end(), i) - chain.begin());
      entries[i].broken = true;
      state[i] = Done;
      out.push_back(i);
      for (size_t j = chain.size(); j-- > k + 1;) {
        state[chain[j]] = Done;
        out.push_back(chain[j]);
      }
      top = k;
    } else if (break_cycles && !chain.empty() && state[i] == Visiting &&
               entries[i].parent != kNone && entries[i].parent == entries[i].first) {
      // A record that names itself as its parent.
      entries[i].broken = true;
    }
    for (size_t j = top; j-- > 0;) {
      state[chain[j]] = Done;
      out.push_back(chain[j]);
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

// What a record falls back to where the file holds a member the record
// cannot take: the member of a record made afresh (null for an optional
// member). The essential members have none, since with another value the
// record would be another one: its id, its money and dates, the account or
// category it belongs to. A record at fault in one of those is not restored.
struct Fallback {
  models::Json values;
  std::vector<std::string_view> essential;
};

template <class R>
Fallback fallback_of();
template <>
Fallback fallback_of<models::Account>() {
  return {models::encode_sorted(models::Account::create("", models::AccountType::Other)), {"id"}};
}
template <>
Fallback fallback_of<models::Category>() {
  return {
      models::encode_sorted(models::Category::create("", models::CategoryType::Expense, "#6b7280")),
      {"id"}};
}
template <>
Fallback fallback_of<models::Budget>() {
  return {models::encode_sorted(models::Budget::create(
              "", "", models::Decimal(), models::BudgetPeriod::Monthly, models::Date::today_utc())),
          {"id", "category_id", "amount", "period", "start_date"}};
}
template <>
Fallback fallback_of<models::RecurringTransaction>() {
  return {models::encode_sorted(models::RecurringTransaction::create(
              "", models::TransactionType::Expense, models::Decimal(), "",
              models::RecurrenceFrequency::Monthly, models::Date::today_utc())),
          {"id", "account_id", "transaction_type", "amount", "frequency", "start_date",
           "next_occurrence"}};
}
template <>
Fallback fallback_of<models::SavingsGoal>() {
  return {models::encode_sorted(
              models::SavingsGoal::create("", models::GoalType::Savings, models::Decimal())),
          {"id", "target_amount"}};
}
template <>
Fallback fallback_of<models::Transaction>() {
  return {
      models::encode_sorted(models::Transaction::create(
          "", models::TransactionType::Expense, models::Decimal(), models::Date::today_utc(), "")),
      {"id", "account_id", "transaction_type", "amount", "date"}};
}
template <>
Fallback fallback_of<models::CategoryRule>() {
  return {models::encode_sorted(models::CategoryRule::create("", "", "description")),
          {"id", "category_id", "pattern"}};
}

// Reads one element of a list. Where the element is an object whose
// members do not all read, each member that does not read on its own takes
// its fallback, and `defaulted` gets a note naming it and the fault; the
// record is then read again.
// Throws the reader's error (DecodeError, DecimalError) when the element is
// not an object, or an essential member is at fault.
template <class R>
R decode_kept(const models::Json& value, const Fallback& fallback,
              std::vector<std::string>& defaulted) {
  try {
    return decode_record<R>(value);
  } catch (const models::DecodeError&) {
    if (!value.is_object()) throw;
  } catch (const models::DecimalError&) {
    if (!value.is_object()) throw;
  }
  models::Json mended = value;
  for (const models::FieldDef<R>& f : R::fields().defs()) {
    if (!f.read) continue;
    // A member that is missing is no fault of a value: the record is
    // refused for it as before, naming it.
    auto given = mended.find(f.name);
    if (given == mended.end()) continue;
    std::string fault;
    try {
      R scratch{};
      f.decode(f, scratch, *given);
      continue;
    } catch (const models::DecodeError& e) {
      fault = e.what();
    } catch (const models::DecimalError& e) {
      fault = e.what();
    }
    if (std::find(fallback.essential.begin(), fallback.essential.end(), f.name) !=
        fallback.essential.end())
      continue;  // the second reading refuses the record for it
    if (f.presence == models::Presence::Optional) {
      mended[f.name] = nullptr;
    } else if (auto fb = fallback.values.find(f.name); fb != fallback.values.end()) {
      mended[f.name] = *fb;
    } else {
      continue;
    }
    defaulted.push_back(
        "restored with its " + f.name +
        (f.presence == models::Presence::Optional ? " left out: " : " at its default: ") + fault);
  }
  return decode_record<R>(mended);
}

// Where a record stands in the file, for messages: "item 4 of transactions".
std::string item_of(const char* list, size_t position) {
  return "item " + std::to_string(position + 1) + " of " + list;
}

class Restore {
 public:
  explicit Restore(Connection& connection) : c_(connection) {}

  // create(const R&) stores one record. plan(const R&) first sees every
  // record about to be stored, and done() runs once they are.
  //
  // The list is read twice, element by element: once to plan it (what is
  // not read, which ids repeat, the order parents ask for, the halves of
  // each transfer, what the balances will be), keeping of each record
  // only its place in that plan; then, in the planned order, to store it.
  template <class R, class Create, class Plan = void (*)(const R&), class Done = void (*)()>
  void list(
      BackupLists& source, BackupList which, const ListRule<R>& rule, Create&& create,
      Plan plan = [](const R&) {}, Done done = [] {}) {
    constexpr bool kTransactions = std::is_same_v<R, models::Transaction>;
    const Fallback fallback = fallback_of<R>();
    const size_t count = source.size(which);
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> first;  // id to its first entry
    std::vector<std::pair<size_t, std::string>> parents;
    // Of two records with one id the first is restored; each later one is
    // listed as left out (its place and label), once the first is stored.
    std::unordered_map<size_t, std::vector<std::pair<size_t, std::string>>> copies;
    std::unordered_map<std::string, size_t> halves;  // of each transfer pair
    Renames& renamed = renamed_[rule.table];
    for (size_t i = 0; i < count; ++i) {
      const models::Json& value = source.element(which, i);
      std::vector<std::string> notes;
      R r;
      try {
        r = decode_kept<R>(value, fallback, notes);
      } catch (const models::DecodeError& e) {
        lost(std::string(rule.kind) + " parse error (" + named(rule, value, i) + "): " + e.what());
        continue;
      } catch (const models::DecimalError& e) {
        lost(std::string(rule.kind) + " parse error (" + named(rule, value, i) + "): " + e.what());
        continue;
      }
      if (models::is_overlong_id(r.id)) {
        std::string id = derived_id(r.id);
        renamed.emplace(std::move(r.id), id);
        r.id = std::move(id);
      }
      const size_t e = entries.size();
      auto [at, fresh] = first.emplace(r.id, e);
      entries.push_back(Entry{i, at->second});
      if (rule.parent != nullptr && r.*rule.parent) parents.emplace_back(e, *(r.*rule.parent));
      if (!fresh) {
        entries[e].dropped = true;
        repo::cut_to_text_limits(r);
        copies[at->second].emplace_back(i, r.*rule.label);
        continue;
      }
      if constexpr (kTransactions) {
        // What storing needs of the whole list; the links to earlier lists
        // are final here (their renames are known), this list's own parent
        // links are not, and neither matters to these.
        carry_references(r);
        repo::cut_to_text_limits(r);
        renew_link_ids(r, nullptr);
        if (r.transfer_pair_id && holds(repo::RecordTable::Accounts, r.account_id))
          ++halves[*r.transfer_pair_id];
      }
      // A balance is a sum, whatever the order it is planned in.
      plan(r);
    }
    if (!renamed.empty()) any_renamed_ = true;
    for (auto& [e, parent] : parents) {
      carry(parent, rule.table);
      if (auto it = first.find(parent); it != first.end()) entries[e].parent = it->second;
    }
    parents = {};
    first = {};
    if (entries.empty()) return;

    const std::vector<size_t> order = dependency_order(entries, rule.cycle_broken != nullptr);

    // Transactions, the one list that can be large, go through the store's
    // bulk path; the others are a savepoint of their own.
    using Unit = std::conditional_t<kTransactions, repo::BulkWrite, repo::Savepoint>;
    Unit unit(c_, "restore_list");
    if constexpr (kTransactions) unit.expect_rows(entries.size());
    repo::RowsById stored(c_, rule.table);
    auto text_for = [&](const std::string& label, size_t position, const std::string& text) {
      return std::string(rule.kind) + " '" + shown_label(label) + "' (" +
             item_of(rule.list, position) + "): " + text;
    };
    for (const size_t e : order) {
      const Entry& entry = entries[e];
      if (entry.dropped) continue;
      // Repairs made before storing, listed once the record is stored.
      std::vector<std::string> repairs;
      R r = read_again<R>(source, which, entry.position, fallback, repairs);
      if (models::is_overlong_id(r.id)) {
        r.id = derived_id(r.id);
        repairs.push_back(kNewId);
      }
      if (any_renamed_) carry_references(r);
      for (const repo::TextCut& cut : repo::cut_to_text_limits(r)) repairs.push_back(text_cut(cut));
      if constexpr (kTransactions) {
        renew_link_ids(r, &repairs);
        mend_transfer(r, halves, repairs);
      }
      if (entry.broken) r.*rule.parent = std::nullopt;

      // A record the budget already holds stays as it is stored.
      if (stored.contains(r.id)) continue;
      // Parents come first, so by now the parent is stored or never will be.
      bool orphan = false;
      if (rule.parent_missing != nullptr && r.*rule.parent && !stored.contains(*(r.*rule.parent))) {
        r.*rule.parent = std::nullopt;
        orphan = true;
      }
      const std::string& label = r.*rule.label;
      std::vector<std::string> unlinked;
      if (const char* refused = place(r, unlinked)) {
        lost(text_for(label, entry.position, refused));
        continue;
      }
      try {
        create(r);
        for (const std::string& text : repairs) repaired(text_for(label, entry.position, text));
        if (orphan)
          repaired(text_for(label, entry.position, rule.parent_missing));
        else if (entry.broken)
          repaired(text_for(label, entry.position, rule.cycle_broken));
        for (const std::string& text : unlinked) repaired(text_for(label, entry.position, text));
        if (!copies.empty())
          if (auto it = copies.find(e); it != copies.end())
            for (const auto& [position, copy_label] : it->second)
              lost(text_for(
                  copy_label, position,
                  "not restored, as " + item_of(rule.list, entry.position) + " has the same id"));
      } catch (const DatabaseError& e) {
        // Some failures (a full disk, I/O) end the whole transaction; the
        // list is then lost and the restore cannot go on as one unit.
        if (!repo::transaction_open(c_)) throw;
        lost(text_for(label, entry.position, e.what()));
      } catch (const models::DecimalError& e) {
        lost(text_for(label, entry.position, e.what()));
      }
    }
    done();
    if constexpr (kTransactions)
      unit.commit();
    else
      unit.release();
  }

  // What the restore changed to let records in; throws as restore_backup
  // says when a record was left out.
  std::vector<std::string> finish() {
    if (lost_ == 0) return std::move(messages_);
    std::string text = "Backup imported with " + std::to_string(messages_.size()) + " errors: ";
    for (size_t i = 0; i < messages_.size(); ++i) {
      if (i > 0) text += "; ";
      text += messages_[i];
    }
    throw DatabaseError::invalid_data(text);
  }

 private:
  void lost(std::string text) {
    messages_.push_back(std::move(text));
    ++lost_;
  }
  void repaired(std::string text) { messages_.push_back(std::move(text)); }

  // A record that was not read names itself by what the file gives: its
  // label, else its id, and always its place.
  template <class R>
  std::string named(const ListRule<R>& rule, const models::Json& value, size_t at) {
    std::string out = item_of(rule.list, at);
    if (!value.is_object()) return out;
    for (const char* key : {rule.label_key, "id"}) {
      auto it = value.find(key);
      if (it != value.end() && it->is_string())
        return out + ", " + (std::string_view(key) == "id" ? "id '" : "'") +
               shown_label(it->template get<std::string>()) + "'";
    }
    return out;
  }

  // Whether the budget holds a record of a list restored before this one;
  // asked once per id, as few ids are named by many rows.
  bool holds(repo::RecordTable table, const std::string& id) {
    auto& known = known_[table];
    if (auto it = known.find(id); it != known.end()) return it->second;
    auto& rows = lookups_.try_emplace(table, c_, table).first->second;
    return known.emplace(id, rows.contains(id)).first->second;
  }

  // Links to records the budget does not hold: a record that cannot stand
  // without one is refused (the returned reason); an optional one is
  // dropped and noted in `unlinked`.
  void unlink(std::optional<std::string>& id, repo::RecordTable table, const char* note,
              std::vector<std::string>& unlinked) {
    if (id && !holds(table, *id)) {
      id.reset();
      unlinked.emplace_back(note);
    }
  }
  static constexpr const char* kNoAccount = "not restored, as its account is missing";
  static constexpr const char* kNoCategory = "not restored, as its category is missing";
  static constexpr const char* kCategoryDropped = "restored without its category, which is missing";
  const char* place(models::Category&, std::vector<std::string>&) { return nullptr; }
  const char* place(models::Account&, std::vector<std::string>&) { return nullptr; }
  const char* place(models::Budget& b, std::vector<std::string>&) {
    return holds(repo::RecordTable::Categories, b.category_id) ? nullptr : kNoCategory;
  }
  const char* place(models::RecurringTransaction& r, std::vector<std::string>& unlinked) {
    if (!holds(repo::RecordTable::Accounts, r.account_id)) return kNoAccount;
    unlink(r.category_id, repo::RecordTable::Categories, kCategoryDropped, unlinked);
    return nullptr;
  }
  const char* place(models::SavingsGoal& g, std::vector<std::string>& unlinked) {
    unlink(g.account_id, repo::RecordTable::Accounts,
           "restored without its account, which is missing", unlinked);
    return nullptr;
  }
  const char* place(models::Transaction& t, std::vector<std::string>& unlinked) {
    if (!holds(repo::RecordTable::Accounts, t.account_id)) return kNoAccount;
    unlink(t.category_id, repo::RecordTable::Categories, kCategoryDropped, unlinked);
    unlink(t.transfer_account_id, repo::RecordTable::Accounts,
           "restored without the other account of its transfer, which is missing", unlinked);
    return nullptr;
  }
  const char* place(models::CategoryRule& r, std::vector<std::string>&) {
    return holds(repo::RecordTable::Categories, r.category_id) ? nullptr : kNoCategory;
  }

  // The second reading of an element that read the first time: the same
  // record and notes, unless the file was changed in between.
  template <class R>
  R read_again(BackupLists& source, BackupList which, size_t position, const Fallback& fallback,
               std::vector<std::string>& notes) {
    const models::Json& value = source.element(which, position);
    try {
      return decode_kept<R>(value, fallback, notes);
    } catch (const models::DecodeError&) {
    } catch (const models::DecimalError&) {
    }
    throw BackupError::changed_while_read();
  }

  // Link ids longer than any record id are replaced (a derived id, so
  // equal ones stay equal) or, for a recurring item no record of the file
  // carries, dropped; each change is noted in `repairs` when given.
  void renew_link_ids(models::Transaction& t, std::vector<std::string>* repairs) {
    static const std::string kLimit = std::to_string(models::kMaxIdChars);
    auto note = [repairs](std::string text) {
      if (repairs != nullptr) repairs->push_back(std::move(text));
    };
    if (t.transfer_pair_id && models::is_overlong_id(*t.transfer_pair_id)) {
      t.transfer_pair_id = derived_id(*t.transfer_pair_id);
      note("restored with a new transfer pair id, as its own was longer than " + kLimit +
           " characters");
    }
    if (t.imported_id && models::is_overlong_id(*t.imported_id)) {
      t.imported_id = derived_id(*t.imported_id);
      note("restored with a new import key, as its own was longer than " + kLimit + " characters");
    }
    if (t.recurring_id && models::is_overlong_id(*t.recurring_id)) {
      t.recurring_id.reset();
      note("restored without its recurring item, whose id was longer than " + kLimit +
           " characters");
    }
  }

  // A transfer is kept as one only when the file holds exactly its two
  // halves (`halves`: how many of each pair the list holds, on accounts the
  // budget holds). A half whose partner is missing, or one of three or
  // more, keeps what it did to its own account: a transfer out becomes an
  // expense, a transfer in an income, and its pair and other account are
  // dropped.
  void mend_transfer(models::Transaction& t, const std::unordered_map<std::string, size_t>& halves,
                     std::vector<std::string>& repairs) {
    // A half on an account the budget lacks is not restored at all.
    if (!t.transfer_pair_id || !holds(repo::RecordTable::Accounts, t.account_id)) return;
    const auto it = halves.find(*t.transfer_pair_id);
    const size_t legs = it == halves.end() ? 1 : it->second;
    if (legs == 2) return;
    const std::string why = legs == 1 ? "the other half of its transfer is missing"
                                      : "its transfer has " + std::to_string(legs) + " halves";
    const int8_t way = t.transaction_type == models::TransactionType::Transfer
                           ? models::transfer_direction(t.description)
                           : 0;
    std::string text;
    if (way < 0) {
      t.transaction_type = models::TransactionType::Expense;
      text = "restored as an expense of its account, as " + why;
    } else if (way > 0) {
      t.transaction_type = models::TransactionType::Income;
      text = "restored as an income of its account, as " + why;
    } else {
      text = "restored without its transfer pair, as " + why;
    }
    t.transfer_pair_id.reset();
    t.transfer_account_id.reset();
    repairs.push_back(std::move(text));
  }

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
  size_t lost_ = 0;  // messages of records left out
  std::map<repo::RecordTable, std::unordered_map<std::string, bool>> known_;
  std::map<repo::RecordTable, repo::RowsById> lookups_;
  std::map<repo::RecordTable, Renames> renamed_;
  bool any_renamed_ = false;  // most files have no id to rename: carry nothing then
};

}  // namespace

std::vector<std::string> restore_backup(Connection& connection, const BackupData& data) {
  DocumentLists lists(data);
  return restore_backup(connection, lists);
}

std::vector<std::string> restore_backup(Connection& connection, BackupLists& source) {
  using namespace models;
  // All or nothing: a restore that cannot go on (the store fails, the
  // file changes under it) leaves the budget as it was.
  repo::Savepoint whole(connection, "restore");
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
  restore.list(
      source, BackupList::Categories,
      ListRule<Category>{"Category", "categories", repo::RecordTable::Categories, &Category::name,
                         "name", &Category::parent_id, kCycleBroken, kParentMissing},
      with(repo::create_category));
  restore.list(
      source, BackupList::Accounts,
      ListRule<Account>{"Account", "accounts", repo::RecordTable::Accounts, &Account::name, "name"},
      guarded(repo::create_account, &Account::starting_balance));
  restore.list(
      source, BackupList::Budgets,
      ListRule<Budget>{"Budget", "budgets", repo::RecordTable::Budgets, &Budget::name, "name"},
      guarded(repo::create_budget, &Budget::amount));
  restore.list(source, BackupList::Recurring,
               ListRule<RecurringTransaction>{"Recurring", "recurring",
                                              repo::RecordTable::RecurringTransactions,
                                              &RecurringTransaction::description, "description"},
               with(repo::create_recurring));
  restore.list(source, BackupList::Goals,
               ListRule<SavingsGoal>{"Goal", "goals", repo::RecordTable::SavingsGoals,
                                     &SavingsGoal::name, "name"},
               with(repo::create_goal));
  repo::TransactionInserter transactions(connection);
  restore.list(
      source, BackupList::Transactions,
      ListRule<Transaction>{"Transaction", "transactions", repo::RecordTable::Transactions,
                            &Transaction::description, "description",
                            &Transaction::parent_transaction_id, kSplitCycleBroken,
                            kSplitParentMissing},
      [&](const Transaction& t) {
        balances.check(t);
        transactions.insert(t);
        balances.count(t);
      },
      [&](const Transaction& t) { balances.plan(t); }, [&] { balances.check_planned(); });
  restore.list(source, BackupList::CategoryRules,
               ListRule<CategoryRule>{"Rule", "category_rules", repo::RecordTable::CategoryRules,
                                      &CategoryRule::pattern, "pattern"},
               with(repo::create_category_rule));
  // What was stored stays, records left out or not.
  whole.release();
  return restore.finish();
}

}  // namespace vk::services::backup
