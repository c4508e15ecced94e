// The store's length limits of texts (models/text_limits.h says why each is
// what it is). Each record's limits are declared in its field table beside
// the field (models::FieldBuilder::limit); a longer text is refused before
// it is written: DatabaseError::write_refused naming the field, for example
// "the account name may be at most 500 characters long". Every store
// function that writes such a record checks it, so the refusal is the same
// on every road (commands, the boundary and imports). A restore cuts
// instead (cut_to_text_limits): a budget written before the limits must
// come back whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/category_rule.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "models/text_limits.h"
#include "models/transaction.h"

namespace vk::database::repository {

namespace limits = models::limits;

// Characters (code points) in UTF-8 text: every byte but a continuation
// byte (10xxxxxx) counts one, so well-formed text counts its code points; of
// the bytes that are not UTF-8, a stray continuation byte counts none and
// any other one.
size_t character_count(std::string_view text);

// The length in bytes of the longest prefix of `text` with at most `limit`
// characters, counted as character_count does: a cut there never splits a
// UTF-8 sequence.
size_t prefix_of_characters(std::string_view text, size_t limit);

// The refusal's text: "the {field} may be at most {limit} characters long".
std::string text_too_long(std::string_view field, size_t limit);

// Each throws std::logic_error when a text field of the record's table
// declares no limit (models::TextLimit), whatever the record holds.
void require_text_limits(const models::Account& account);
void require_text_limits(const models::Transaction& transaction);
void require_text_limits(const models::Category& category);
void require_text_limits(const models::CategoryRule& rule);
void require_text_limits(const models::Budget& budget);
void require_text_limits(const models::SavingsGoal& goal);
void require_text_limits(const models::RecurringTransaction& item);
// One text cut to its field's limit: the field as the refusal names it.
struct TextCut {
  std::string_view field;
  size_t limit;
};

// Cuts every text of the record that is longer than its field's limit to
// that limit, on a character boundary, and names each one cut (in the
// order the refusals check them); the record then passes
// require_text_limits.
std::vector<TextCut> cut_to_text_limits(models::Account& account);
std::vector<TextCut> cut_to_text_limits(models::Transaction& transaction);
std::vector<TextCut> cut_to_text_limits(models::Category& category);
std::vector<TextCut> cut_to_text_limits(models::CategoryRule& rule);
std::vector<TextCut> cut_to_text_limits(models::Budget& budget);
std::vector<TextCut> cut_to_text_limits(models::SavingsGoal& goal);
std::vector<TextCut> cut_to_text_limits(models::RecurringTransaction& item);

void require_setting_limits(std::string_view key, std::string_view value);

}  // namespace vk::database::repository
