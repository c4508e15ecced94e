// The row parser: statement rows to transactions, and the import identity
// that lets a later import of the same statement skip rows already stored.
//
// Pure functions: they keep nothing between calls and take no lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date.h"
#include "models/decimal.h"
#include "models/transaction.h"
#include "services/importer/raw_transaction.h"

namespace vk::services::importer {

// The import identity of a row: SipHash-1-3 with a zero key over the raw
// date, description and amount texts exactly as the reader produced them,
// each followed by one 0xFF byte, written in lower-case hexadecimal without
// leading zeros. Stored databases hold these identities, so the recipe must
// never change.
std::string import_identity(const RawRowView& row);

// The day/month order in which a whole statement's dates are read.
enum class DateOrder { MonthFirst, DayFirst };

// The order a pattern writes month and day in; nullopt when it lacks one
// of them. %D and %x are month first.
std::optional<DateOrder> pattern_date_order(std::string_view pattern);
// The order a statement is read in when both orders read it whole: the
// pattern's own, else month first.
DateOrder preferred_date_order(std::string_view pattern);

// A statement's dates are read in one order, so that 12/01/2024 in a file
// that also holds 15/01/2024 is the 12th of January: the preferred order
// when every date reads in it, else the order that reads more of them (the
// preferred one on a tie). `date(i)` is the i-th row's date text.
DateOrder choose_date_order(size_t count, const std::function<std::string_view(size_t)>& date,
                            std::string_view pattern);

// The date of a trimmed date text in one order: the pattern when it is of
// that order or names no order, then "%Y-%m-%d" and the patterns of the
// order (month first: "%m/%d/%Y", "%m/%d/%y", "%Y/%m/%d", "%m-%d-%Y"; day
// first: "%d/%m/%Y", "%Y/%m/%d", "%d-%m-%Y", "%d/%m/%y", "%d-%m-%y",
// "%d.%m.%Y", "%d.%m.%y"), then a spreadsheet serial day number.
std::optional<models::Date> parse_statement_date(std::string_view trimmed, std::string_view pattern,
                                                 DateOrder order);

// The amount of an amount text: '$', ' ' and '+' removed, a number in
// parentheses read as negative ("(5.00)" is -5.00), commas resolved
// (amount_text.h), read as an exact decimal. nullopt when it does not read.
std::optional<models::Decimal> parse_statement_amount(std::string_view text);

// The date of a trimmed date text, row by row: the pattern first, then "%Y-%m-%d",
// "%m/%d/%Y", "%m/%d/%y", "%d/%m/%Y", "%Y/%m/%d", "%m-%d-%Y", "%d-%m-%Y"
// (see date_pattern.h), then a spreadsheet serial day number (25569 is
// 1970-01-01; fractions are dropped; days before 1970 fail). nullopt when
// nothing reads it.
std::optional<models::Date> parse_statement_date(std::string_view trimmed,
                                                 std::string_view pattern);

// The most digits an imported amount may be written with (whole part
// without leading zeros, fraction without trailing zeros), as in the money
// forms.
inline constexpr size_t kMaxAmountDigits = 15;

// A new cleared transaction of the account from one row: the date as above,
// the amount with '$', ',', ' ' and '+' removed read as an exact decimal
// (below zero an expense of its absolute value, else income), the
// description unchanged and imported_id the row's identity. Throws
// ImportError (Parse) with "Could not parse date: {trimmed date}" or, the
// date being read first, "Invalid amount: {amount as in the row}", or, for
// an amount of more than kMaxAmountDigits digits, the money forms' range
// sentence followed by the amount as in the row in parentheses.
models::Transaction parse_transaction(const RawRowView& row, const std::string& account_id,
                                      std::string_view date_format);

// parse_transaction in two steps, for callers that read many rows at once:
// parse_row is the part that reads the row (pure, any thread, throws the
// same errors); make_transaction then takes the new id (drawn by the caller
// when it is given, else here) and reads the clock, so calling it in file
// order keeps timestamps in file order.
struct ParsedRow {
  models::Date date;
  models::TransactionType type = models::TransactionType::Expense;
  models::Decimal amount;  // magnitude
  std::string identity;
};
// With an order, the date is read in that order (the statement's, from
// choose_date_order); without, row by row as parse_statement_date does. A
// row the reader left out (reader_error) throws Parse with its reason.
ParsedRow parse_row(const RawRowView& row, std::string_view date_format,
                    std::optional<DateOrder> order = std::nullopt);
models::Transaction make_transaction(ParsedRow parsed, const RawRowView& row,
                                     const std::string& account_id,
                                     std::optional<std::string> id = std::nullopt);

// Within one import, the second and later transactions carrying the same
// identity get "-1", "-2", ... appended, in list order; the first keeps it.
// Transactions without an identity are passed over.
void disambiguate_import_ids(std::vector<models::Transaction>& transactions);
// The same over identities held elsewhere: identity(i) is the i-th, in order.
void disambiguate_import_ids(size_t count, const std::function<std::string&(size_t)>& identity);

}  // namespace vk::services::importer
