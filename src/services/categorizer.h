// Categorizer: a rule engine built once from an ordered list of category
// rules, answering which category a transaction or a bare description text
// belongs to.
//
// Matching: both the rule's pattern and the text are lower-cased with the
// full Unicode lower-case mapping; a plain rule matches when its pattern
// occurs anywhere in the text as a contiguous substring (no word boundaries;
// an empty pattern matches everything). A regular-expression rule (RE2
// syntax, compiled from the pattern exactly as stored, case-sensitive,
// unanchored) matches when it finds a match anywhere in the lower-cased
// text; a pattern that does not compile silently becomes a plain rule.
//
// Winner: the matching rule of highest priority; among equal priorities the
// one earliest in the list given to the constructor. The answer is a copy of
// its category id; whether that category exists is the caller's concern.
//
// Fields: a rule whose field is exactly "payee" reads the transaction's payee
// when it has one (an empty payee counts as one) and the description when it
// has none; every other field value reads the description. categorize_text
// consults only rules whose field is exactly "description".
//
// All plain patterns are matched in one pass over the text and all
// expressions in one RE2::Set pass, so the cost per text does not grow with
// the number of rules. Nothing here fails, logs, or touches a database.
// A Categorizer never changes after construction: const calls may run on
// several threads at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/category_rule.h"
#include "models/transaction.h"

namespace vk::services {

class Categorizer {
 public:
  // Compiles the rules in list order. Never fails.
  explicit Categorizer(std::vector<models::CategoryRule> rules);
  Categorizer(Categorizer&&) noexcept;
  Categorizer& operator=(Categorizer&&) noexcept;
  ~Categorizer();

  // Reads only the transaction's description and payee. None when no rule
  // matches or there are no rules.
  std::optional<std::string> categorize(const models::Transaction& transaction) const;
  // The same question for a description and an optional payee.
  std::optional<std::string> categorize(std::string_view description,
                                        const std::optional<std::string>& payee) const;
  // Only "description" rules, matched against the text.
  std::optional<std::string> categorize_text(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::services
