#include "database/repository/text_limits.h"

#include <stdexcept>

#include "database/database_error.h"

namespace vk::database::repository {
namespace {

bool over(std::string_view text, size_t limit) {
  // Most texts are far shorter in bytes than the limit in characters.
  return text.size() > limit && character_count(text) > limit;
}

// The record's field table, once every text of it has said how long it may
// be: a text that says nothing is a mistake of the table, found at the
// first write of such a record rather than stored without a limit.
template <class R>
const models::FieldTable<R>& declared_table() {
  const models::FieldTable<R>& table = R::fields();
  if (const models::FieldDef<R>* f = table.undeclared_text())
    throw std::logic_error("the text " + f->name + " of " + table.type_name() +
                           " declares no length limit");
  return table;
}

template <class R>
void check_all(const R& record) {
  const models::FieldTable<R>& table = declared_table<R>();
  for (size_t i : table.limited_texts()) {
    const models::FieldDef<R>& f = table.defs()[i];
    const std::string* text = f.text(f, record);
    if (text != nullptr && over(*text, f.text_limit.most))
      throw DatabaseError::write_refused(text_too_long(f.text_limit.field, f.text_limit.most));
  }
}

template <class R>
std::vector<TextCut> cut_all(R& record) {
  const models::FieldTable<R>& table = declared_table<R>();
  std::vector<TextCut> cuts;
  for (size_t i : table.limited_texts()) {
    const models::FieldDef<R>& f = table.defs()[i];
    const size_t limit = f.text_limit.most;
    // The accessor hands out a const text; the record it is in is not const.
    auto* text = const_cast<std::string*>(f.text(f, record));
    if (text == nullptr || !over(*text, limit)) continue;
    text->resize(prefix_of_characters(*text, limit));
    cuts.push_back(TextCut{f.text_limit.field, limit});
  }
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
  return "the " + std::string(field) + " may be at most " + std::to_string(limit) +
         " characters long";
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
    throw DatabaseError::write_refused(text_too_long("setting key", limits::kSettingKey));
  if (over(value, limits::kSettingValue))
    throw DatabaseError::write_refused(text_too_long("setting value", limits::kSettingValue));
}

}  // namespace vk::database::repository
