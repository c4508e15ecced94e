#include "database/repository/text_limits.h"

#include <concepts>
#include <optional>
#include <type_traits>

#include "database/database_error.h"
#include "database/repository/store_messages.h"

namespace vk::database::repository {
namespace {

constexpr std::string_view kTooLongHead = "the ";
constexpr std::string_view kTooLongMiddle = " may be at most ";
constexpr std::string_view kTooLongTail = " characters long";

// Each record's limited texts, once: visit(field, text, limit) for every
// text and optional text, the record const for a check and not for a cut.
template <class A, class V>
requires std::same_as<std::remove_const_t<A>, models::Account>
void texts_of(A& a, V&& visit) {
  visit("account name", a.name, limits::kName);
  visit("currency", a.currency, limits::kCurrency);
  visit("institution", a.institution, limits::kName);
  visit("account number's last digits", a.account_number_last4, limits::kShortCode);
}

template <class T, class V>
requires std::same_as<std::remove_const_t<T>, models::Transaction>
void texts_of(T& t, V&& visit) {
  visit("description", t.description, limits::kName);
  visit("payee", t.payee, limits::kName);
  visit("notes", t.notes, limits::kNotes);
}

template <class C, class V>
requires std::same_as<std::remove_const_t<C>, models::Category>
void texts_of(C& c, V&& visit) {
  visit("category name", c.name, limits::kName);
  visit("category colour", c.color, limits::kShortCode);
  visit("category icon", c.icon, limits::kIcon);
}

template <class R, class V>
requires std::same_as<std::remove_const_t<R>, models::CategoryRule>
void texts_of(R& r, V&& visit) {
  visit("rule pattern", r.pattern, limits::kName);
  visit("rule field", r.field, limits::kShortCode);
}

template <class B, class V>
requires std::same_as<std::remove_const_t<B>, models::Budget>
void texts_of(B& b, V&& visit) { visit("budget name", b.name, limits::kName); }

template <class G, class V>
requires std::same_as<std::remove_const_t<G>, models::SavingsGoal>
void texts_of(G& g, V&& visit) {
  visit("goal name", g.name, limits::kName);
  visit("goal colour", g.color, limits::kShortCode);
  visit("goal icon", g.icon, limits::kIcon);
  visit("goal notes", g.notes, limits::kNotes);
}

template <class R, class V>
requires std::same_as<std::remove_const_t<R>, models::RecurringTransaction>
void texts_of(R& r, V&& visit) {
  visit("description", r.description, limits::kName);
  visit("payee", r.payee, limits::kName);
}

bool over(std::string_view text, size_t limit) {
  // Most texts are far shorter in bytes than the limit in characters.
  return text.size() > limit && character_count(text) > limit;
}

template <class R>
void check_all(const R& record) {
  texts_of(record, [](std::string_view field, const auto& text, size_t limit) {
    if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string>) {
      if (over(text, limit)) throw DatabaseError::invalid_data(text_too_long(field, limit));
    } else {
      if (text && over(*text, limit))
        throw DatabaseError::invalid_data(text_too_long(field, limit));
    }
  });
}

template <class R>
std::vector<TextCut> cut_all(R& record) {
  std::vector<TextCut> cuts;
  texts_of(record, [&cuts](std::string_view field, auto& text, size_t limit) {
    std::string* t = nullptr;
    if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string>)
      t = &text;
    else if (text)
      t = &*text;
    if (t == nullptr || !over(*t, limit)) return;
    t->resize(prefix_of_characters(*t, limit));
    cuts.push_back(TextCut{field, limit});
  });
  return cuts;
}

}  // namespace

size_t character_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

size_t prefix_of_characters(std::string_view text, size_t limit) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (n == limit) return i;
    ++n;
  }
  return text.size();
}

std::string text_too_long(std::string_view field, size_t limit) {
  return std::string(kTooLongHead) + std::string(field) + std::string(kTooLongMiddle) +
         std::to_string(limit) + std::string(kTooLongTail);
}

void require_text_limits(const models::Account& a) { check_all(a); }
void require_text_limits(const models::Transaction& t) { check_all(t); }
void require_text_limits(const models::Category& c) { check_all(c); }
void require_text_limits(const models::CategoryRule& r) { check_all(r); }
void require_text_limits(const models::Budget& b) { check_all(b); }
void require_text_limits(const models::SavingsGoal& g) { check_all(g); }
void require_text_limits(const models::RecurringTransaction& r) { check_all(r); }

std::vector<TextCut> cut_to_text_limits(models::Account& a) { return cut_all(a); }
std::vector<TextCut> cut_to_text_limits(models::Transaction& t) { return cut_all(t); }
std::vector<TextCut> cut_to_text_limits(models::Category& c) { return cut_all(c); }
std::vector<TextCut> cut_to_text_limits(models::CategoryRule& r) { return cut_all(r); }
std::vector<TextCut> cut_to_text_limits(models::Budget& b) { return cut_all(b); }
std::vector<TextCut> cut_to_text_limits(models::SavingsGoal& g) { return cut_all(g); }
std::vector<TextCut> cut_to_text_limits(models::RecurringTransaction& r) { return cut_all(r); }

void require_setting_limits(std::string_view key, std::string_view value) {
  if (over(key, limits::kSettingKey))
    throw DatabaseError::invalid_data(text_too_long("setting key", limits::kSettingKey));
  if (over(value, limits::kSettingValue))
    throw DatabaseError::invalid_data(text_too_long("setting value", limits::kSettingValue));
}

bool is_write_refusal(std::string_view m) {
  if (m == messages::kBalanceWouldLeaveRange || m == messages::kTotalsWouldLeaveRange ||
      m == messages::kAmountTooFine)
    return true;
  return m.starts_with(kTooLongHead) && m.ends_with(kTooLongTail) &&
         m.find(kTooLongMiddle) != std::string_view::npos;
}

}  // namespace vk::database::repository
