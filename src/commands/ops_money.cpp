#include "commands/ops_money.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "commands/refusal.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/savepoint.h"
#include "database/repository/store_messages.h"
#include "database/repository/text_limits.h"
#include "database/repository/totals_guard.h"
#include "database/repository/transaction_count.h"
#include "database/repository/transaction_listing.h"
#include "database/repository/transactions_store.h"
#include "models/blank_text.h"
#include "models/decimal.h"
#include "models/record_id.h"

namespace vk::commands {

namespace repo = database::repository;
using database::Connection;
using database::DatabaseError;
using models::is_blank;

std::vector<models::Account> ops_get_accounts(Connection& connection) {
  return repo::get_all_accounts(connection);
}

models::Account ops_get_account(Connection& connection, const std::string& id) {
  return repo::get_account(connection, id);
}

models::Account ops_create_account(Connection& connection, models::CreateAccountRequest request) {
  models::Account account = models::Account::from_request(std::move(request));
  repo::require_amount_scale(account.starting_balance);
  repo::Savepoint unit(connection, "create_account");
  repo::create_account(connection, account);
  repo::require_readable_totals(connection);
  unit.release();
  return account;
}

models::Account ops_update_account(Connection& connection,
                                   const models::UpdateAccountRequest& request) {
  models::Account account = repo::get_account(connection, request.id);
  const std::string starting_before = account.starting_balance.to_string();
  try {
    request.apply_to(account);
  } catch (const models::DecimalError&) {
    // Moving the opening balance to the balance asked for left the range.
    throw DatabaseError::write_refused(repo::messages::kBalanceWouldLeaveRange);
  }
  const bool new_start = account.starting_balance.to_string() != starting_before;
  // A new starting balance can leave the balance unreadable: then the
  // change is taken back, not stored with an error reply.
  if (new_start) repo::require_amount_scale(account.starting_balance);
  repo::Savepoint unit(connection, "update_account");
  repo::update_account(connection, account);
  repo::require_readable_balance(connection, account.id);
  if (new_start) repo::require_readable_totals(connection);
  unit.release();
  return repo::get_account(connection, request.id);
}

void ops_delete_account(Connection& connection, const std::string& id) {
  repo::delete_account(connection, id);
}

models::Transaction ops_create_transaction(Connection& connection,
                                           models::CreateTransactionRequest request) {
  // One half of a transfer alone moves no balance and has no other half to
  // go with it; transfers are made as pairs by create_transfer.
  if (request.transaction_type == models::TransactionType::Transfer) throw Refusal::lone_transfer();
  // A part added on its own would count beside a parent that is counted
  // (money that never moved) or under one already covered by its parts.
  if (request.parent_transaction_id) throw Refusal::split_by_parts();
  if (is_blank(request.description)) throw Refusal::blank_description();
  const models::Transaction transaction = models::Transaction::from_request(std::move(request));
  repo::require_amount_scale(transaction.amount);
  repo::Savepoint unit(connection, "create_transaction");
  repo::create_transaction(connection, transaction);
  repo::require_readable_balance(connection, transaction.account_id);
  repo::require_readable_totals(connection);
  unit.release();
  return transaction;
}

models::TransactionList ops_get_transactions(Connection& connection,
                                             const models::TransactionFilter& filter) {
  return {repo::get_transactions(connection, filter)};
}

models::Transaction ops_get_transaction(Connection& connection, const std::string& id) {
  return repo::get_transaction(connection, id);
}

int32_t ops_get_transaction_count(Connection& connection) {
  return repo::count_transactions(connection);
}

void check_transfer_update(const models::Transaction& stored, const models::Transaction& updated) {
  if (stored.transaction_type != models::TransactionType::Transfer) return;
  const int8_t direction = models::transfer_direction(stored.description);
  if (direction != 0 && models::transfer_direction(updated.description) != direction)
    throw Refusal::transfer_description();
}

void check_split_update(const models::Transaction& stored, const models::Transaction& updated) {
  const bool moved = updated.amount.to_string() != stored.amount.to_string() ||
                     updated.account_id != stored.account_id ||
                     updated.transaction_type != stored.transaction_type;
  if ((stored.is_split || stored.parent_transaction_id) && moved) throw Refusal::split_kept();
  if (updated.is_split && !stored.is_split) throw Refusal::split_by_parts();
}

void check_type_update(const models::Transaction& stored, const models::Transaction& updated) {
  using models::TransactionType;
  if (stored.transaction_type == updated.transaction_type) return;
  if (stored.transaction_type == TransactionType::Transfer) throw Refusal::transfer_type();
  if (updated.transaction_type == TransactionType::Transfer) throw Refusal::lone_transfer();
}

models::Transaction ops_update_transaction(Connection& connection,
                                           const models::UpdateTransactionRequest& request) {
  const models::Transaction stored = repo::get_transaction(connection, request.id);
  // Only a new description is held to it: an older blank one does not stop
  // another change.
  if (request.description && is_blank(*request.description)) throw Refusal::blank_description();
  models::Transaction transaction = stored;
  request.apply_to(transaction);
  check_transfer_update(stored, transaction);
  check_type_update(stored, transaction);
  check_split_update(stored, transaction);
  const bool new_amount = transaction.amount.to_string() != stored.amount.to_string();
  if (new_amount) repo::require_amount_scale(transaction.amount);
  repo::Savepoint unit(connection, "update_transaction");
  // Taking the mark off puts the parent back in its account's balance, so
  // its parts leave with it in the same unit, or the money would count twice.
  if (stored.is_split && !transaction.is_split) repo::delete_split_parts(connection, stored.id);
  repo::update_transaction(connection, transaction);
  // Both halves of a transfer carry the amount that moved: a new amount on
  // one is the new amount of the other.
  if (new_amount && stored.transfer_pair_id) {
    for (const std::string& id :
         repo::other_halves(connection, *stored.transfer_pair_id, stored.id)) {
      models::Transaction other = repo::get_transaction(connection, id);
      other.amount = transaction.amount;
      repo::update_transaction(connection, other);
      repo::require_readable_balance(connection, other.account_id);
    }
  }
  repo::require_readable_balance(connection, transaction.account_id);
  if (stored.account_id != transaction.account_id)
    repo::require_readable_balance(connection, stored.account_id);
  if (transaction.amount.to_string() != stored.amount.to_string())
    repo::require_readable_totals(connection);
  unit.release();
  return transaction;
}

std::vector<models::Transaction> ops_split_transaction(
    Connection& connection, const std::string& id, const std::vector<models::SplitPart>& parts) {
  models::Transaction parent = repo::get_transaction(connection, id);
  if (parent.transaction_type == models::TransactionType::Transfer) throw Refusal::split_transfer();
  if (parent.is_split) throw Refusal::already_split();
  if (parent.parent_transaction_id) throw Refusal::split_of_part();
  if (parts.size() < 2) throw Refusal::too_few_parts();
  models::Decimal sum;
  for (const auto& part : parts) {
    if (part.amount <= models::Decimal::zero()) throw Refusal::part_not_positive();
    repo::require_amount_scale(part.amount);
    try {
      sum += part.amount;
    } catch (const models::DecimalError&) {
      throw Refusal::parts_unbalanced();  // a sum past every amount is past this one too
    }
  }
  if (sum != parent.amount) throw Refusal::parts_unbalanced();

  std::vector<models::Transaction> made;
  made.reserve(parts.size());
  for (const auto& part : parts) {
    const bool own_text = part.description && !is_blank(*part.description);
    models::Transaction t =
        models::Transaction::create(parent.account_id, parent.transaction_type, part.amount,
                                    parent.date, own_text ? *part.description : parent.description);
    t.category_id = part.category_id;
    t.payee = parent.payee;
    t.status = parent.status;
    t.parent_transaction_id = parent.id;
    made.push_back(std::move(t));
  }
  parent.is_split = true;
  repo::Savepoint unit(connection, "split_transaction");
  repo::update_transaction(connection, parent);
  for (const auto& t : made) repo::create_transaction(connection, t);
  repo::require_readable_balance(connection, parent.account_id);
  repo::require_readable_totals(connection);
  unit.release();
  return made;
}

void ops_delete_transaction(Connection& connection, const std::string& id) {
  // A part taken alone would leave its parent out of the balance with less
  // than its amount counted through the parts. A missing id is no error.
  try {
    if (repo::get_transaction(connection, id).parent_transaction_id) throw Refusal::part_delete();
  } catch (const DatabaseError& e) {
    if (e.kind() != DatabaseError::Kind::NotFound) throw;
  }
  // Taking a row away changes its account's balance as much as adding one.
  repo::Savepoint unit(connection, "delete_transaction");
  const std::vector<std::string> accounts = repo::accounts_of_transaction_pair(connection, id);
  repo::delete_transaction_with_pair(connection, id);
  for (const auto& account : accounts) repo::require_readable_balance(connection, account);
  unit.release();
}

namespace {

// The first `n` characters of `text`, and an ellipsis when that cut it.
std::string shortened(std::string_view text, size_t n) {
  if (repo::character_count(text) <= n) return std::string(text);
  return std::string(text.substr(0, repo::prefix_of_characters(text, n - 1))) + "\u2026";
}

}  // namespace

std::string transfer_description(std::string_view words, std::string_view account_name,
                                 const std::optional<std::string>& description) {
  constexpr size_t kLimit = repo::limits::kName;
  // An account name cut this short still says which account it is.
  constexpr size_t kShortestName = 20;
  const size_t head = repo::character_count(words) + 1;                           // and a space
  const size_t tail = description ? 2 + repo::character_count(*description) : 0;  // ": " first
  const size_t name = repo::character_count(account_name);
  std::string text = std::string(words) + " ";
  if (head + name + tail <= kLimit) {
    text += account_name;
  } else if (!description || head + tail + kShortestName <= kLimit) {
    // The typed description stays whole; the name gives way.
    text += shortened(account_name, kLimit - head - tail);
  } else {
    const std::string short_name = shortened(account_name, kShortestName);
    text += short_name;
    text += ": " + shortened(*description, kLimit - head - repo::character_count(short_name) - 2);
    return text;
  }
  if (description) text += ": " + *description;
  return text;
}

models::TransferResult ops_create_transfer(Connection& connection,
                                           const models::CreateTransferRequest& request) {
  if (request.from_account_id == request.to_account_id) throw Refusal::same_account();
  // The direction is in the two halves; a negative amount would move the
  // money backwards under descriptions that say otherwise.
  if (request.amount <= models::Decimal::zero()) throw Refusal::transfer_not_positive();
  const models::Account from = repo::get_account(connection, request.from_account_id);
  const models::Account to = repo::get_account(connection, request.to_account_id);
  const std::string pair_id = models::new_record_id();

  std::string out_text = transfer_description(models::kTransferTo, to.name, request.description);
  std::string in_text = transfer_description(models::kTransferFrom, from.name, request.description);

  auto half = [&](const std::string& account_id, std::string description,
                  const std::string& other_account) {
    models::Transaction t =
        models::Transaction::create(account_id, models::TransactionType::Transfer, request.amount,
                                    request.date, std::move(description));
    t.transfer_account_id = other_account;
    t.transfer_pair_id = pair_id;
    t.notes = request.notes;
    return t;
  };
  const models::Transaction outgoing = half(from.id, std::move(out_text), to.id);
  const models::Transaction incoming = half(to.id, std::move(in_text), from.id);

  // One unit: a failed second insert takes the first row back out.
  repo::require_amount_scale(request.amount);
  repo::Savepoint unit(connection, "create_transfer");
  repo::create_transaction(connection, outgoing);
  repo::create_transaction(connection, incoming);
  repo::require_readable_balance(connection, from.id);
  repo::require_readable_balance(connection, to.id);
  repo::require_readable_totals(connection);
  unit.release();

  return models::TransferResult{outgoing.id, incoming.id, pair_id};
}

std::vector<models::CalendarEvent> ops_get_calendar_events(Connection& connection,
                                                           const models::Date& start,
                                                           const models::Date& end) {
  require_short_range(start, end);
  models::TransactionFilter range;
  range.start_date = start;
  range.end_date = end;
  const std::vector<models::Transaction> transactions = repo::get_transactions(connection, range);
  const std::vector<models::Category> categories = repo::get_all_categories(connection);
  const std::vector<models::Account> accounts = repo::get_all_accounts(connection);
  const std::vector<models::RecurringTransaction> items = repo::get_all_recurring(connection);

  std::unordered_map<std::string_view, const models::Category*> category_by_id;
  category_by_id.reserve(categories.size());
  for (const auto& c : categories) category_by_id.emplace(c.id, &c);
  std::unordered_map<std::string_view, std::string_view> account_name;
  account_name.reserve(accounts.size());
  for (const auto& a : accounts) account_name.emplace(a.id, a.name);

  auto category_of = [&](const std::optional<std::string>& id) -> const models::Category* {
    if (!id) return nullptr;
    auto it = category_by_id.find(*id);
    return it == category_by_id.end() ? nullptr : it->second;
  };
  auto name_of = [&](const std::string& id) {
    auto it = account_name.find(id);
    return it == account_name.end() ? std::string() : std::string(it->second);
  };

  std::vector<models::CalendarEvent> events;
  events.reserve(transactions.size());
  // A split transaction is shown through its parts: listing the parent too
  // would count its money twice in the day's totals.
  for (const auto& t : transactions)
    if (!t.is_split)
      events.push_back(models::CalendarEvent::of_transaction(t, category_of(t.category_id),
                                                             name_of(t.account_id)));

  for (const auto& item : items) {
    const models::Category* category = category_of(item.category_id);
    std::optional<models::Date> due = item.next_occurrence;
    while (due && *due <= end) {
      if (*due >= start)
        events.push_back(
            models::CalendarEvent::of_due_date(item, *due, category, name_of(item.account_id)));
      std::optional<models::Date> next = item.calculate_next_occurrence(*due);
      // Each step must move forward, or a bad item would never end the walk.
      if (next && *next <= *due) break;
      due = next;
    }
  }

  std::stable_sort(events.begin(), events.end(),
                   [](const models::CalendarEvent& a, const models::CalendarEvent& b) {
                     return a.date < b.date;
                   });
  return events;
}

}  // namespace vk::commands
