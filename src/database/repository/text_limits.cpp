#include "database/repository/text_limits.h"

#include <optional>

#include "database/database_error.h"
#include "database/repository/store_messages.h"

namespace vk::database::repository {
namespace {

constexpr std::string_view kTooLongHead = "the ";
constexpr std::string_view kTooLongMiddle = " may be at most ";
constexpr std::string_view kTooLongTail = " characters long";

void check(std::string_view field, std::string_view text, size_t limit) {
  // Most texts are far shorter in bytes than the limit in characters.
  if (text.size() <= limit) return;
  if (character_count(text) > limit) throw DatabaseError::invalid_data(text_too_long(field, limit));
}

void check_optional(std::string_view field, const std::optional<std::string>& text, size_t limit) {
  if (text) check(field, *text, limit);
}

}  // namespace

size_t character_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string text_too_long(std::string_view field, size_t limit) {
  return std::string(kTooLongHead) + std::string(field) + std::string(kTooLongMiddle) +
         std::to_string(limit) + std::string(kTooLongTail);
}

void require_text_limits(const models::Account& a) {
  check("account name", a.name, limits::kName);
  check("currency", a.currency, limits::kCurrency);
  check_optional("institution", a.institution, limits::kName);
  check_optional("account number's last digits", a.account_number_last4, limits::kShortCode);
}

void require_text_limits(const models::Transaction& t) {
  check("description", t.description, limits::kName);
  check_optional("payee", t.payee, limits::kName);
  check_optional("notes", t.notes, limits::kNotes);
}

void require_text_limits(const models::Category& c) {
  check("category name", c.name, limits::kName);
  check("category colour", c.color, limits::kShortCode);
  check_optional("category icon", c.icon, limits::kIcon);
}

void require_text_limits(const models::CategoryRule& r) {
  check("rule pattern", r.pattern, limits::kName);
  check("rule field", r.field, limits::kShortCode);
}

void require_text_limits(const models::Budget& b) { check("budget name", b.name, limits::kName); }

void require_text_limits(const models::SavingsGoal& g) {
  check("goal name", g.name, limits::kName);
  check("goal colour", g.color, limits::kShortCode);
  check_optional("goal icon", g.icon, limits::kIcon);
  check_optional("goal notes", g.notes, limits::kNotes);
}

void require_text_limits(const models::RecurringTransaction& r) {
  check("description", r.description, limits::kName);
  check_optional("payee", r.payee, limits::kName);
}

void require_setting_limits(std::string_view key, std::string_view value) {
  check("setting key", key, limits::kSettingKey);
  check("setting value", value, limits::kSettingValue);
}

bool is_write_refusal(std::string_view m) {
  if (m == messages::kBalanceWouldLeaveRange || m == messages::kTotalsWouldLeaveRange ||
      m == messages::kAmountTooFine)
    return true;
  return m.starts_with(kTooLongHead) && m.ends_with(kTooLongTail) &&
         m.find(kTooLongMiddle) != std::string_view::npos;
}

}  // namespace vk::database::repository
