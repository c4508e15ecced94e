/*
 * Builds a synthetic five-year household budget in a database file and caches it, so benchmarks
 * can run on the same data each time. Fixed tables describe accounts, categories, merchants,
 * recurring items, budgets and rules; Builder turns them into records, filling the gaps with draws
 * from a seeded generator. Transactions are collected in memory first, then sorted and stored, all
 * inside one database transaction. While that runs, DeterministicWorld replaces the process-wide
 * clock and id source, so generation affects the whole process until it ends. Around this,
 * ensure_generated_budget reuses a folder whose stamp matches or builds a new one beside it and
 * renames it into place, and copy_generated_budget gives a benchmark its own copy to change.
 */
#include "budget_generator.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/transactions_store.h"
#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/category_rule.h"
#include "models/decimal.h"
#include "models/record_id.h"
#include "models/recurring_transaction.h"
#include "models/timestamp.h"
#include "models/transaction.h"

namespace vk::bench {
namespace {

namespace fs = std::filesystem;
namespace repo = database::repository;
using models::AccountType;
using models::Date;
using models::Decimal;
using models::RecurrenceFrequency;
using models::Timestamp;
using models::Transaction;
using models::TransactionStatus;
using models::TransactionType;

// Bump when the shape or the content of the budget changes, so cached
// builds are rebuilt.
constexpr const char* kStamp = "vornkettle bench budget v1 seed 20250101";
// Written after the database is finished and read back by is_complete, so a folder without a
// matching stamp counts as not built.
constexpr const char* kStampFile = "generated.stamp";
// Generation, the completeness check, describe and the copy all join this name to a folder, so
// they have to share the one constant.
constexpr const char* kDatabaseFile = "vornkettle.db";
// The seed is also spelled out by hand inside kStamp. Changing it here alone would leave folders
// built from the old seed accepted as current, so the two have to change together.
constexpr uint64_t kSeed = 20250101;

// Deterministic draws (the standard distributions differ between library
// versions; these do not).
class Rng {
 public:
  // The C++ standard fixes the output sequence of mt19937_64 for a given seed, which is what makes
  // the draws repeatable. The content therefore depends on the seed and on the exact order of
  // calls: one extra draw anywhere shifts every value drawn after it.
  explicit Rng(uint64_t seed) : engine_(seed) {}
  uint64_t next() { return engine_(); }
  // Takes the remainder by the size of the range and adds lo, so between(5, 40) has 36 possible
  // results, 5 + 0 up to 5 + 35. It needs hi >= lo, as hi = lo - 1 would divide by zero. The
  // slight bias of a remainder is negligible for ranges this small against 64-bit draws.
  int64_t between(int64_t lo, int64_t hi) {  // inclusive
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // Gives an index from 0 to n - 1. n must not be zero, which is why pick needs a list with at
  // least one entry.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  // True for that many of the 100 equally likely values: chance(60) holds for 0 to 59. It uses up
  // one draw whatever the answer, so a condition tested before it with && decides whether the
  // sequence moves on.
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  // Returns a reference into the list, so the list has to outlive the use. Entries are equally
  // likely, and a table makes a value more likely by repeating it.
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }
  std::string hex(int digits) {
    static const char* h = "0123456789abcdef";
    std::string s;
    // One whole draw goes into each digit, of which the low four bits pick the character; hex(24)
    // therefore advances the sequence by 24.
    for (int i = 0; i < digits; ++i) s.push_back(h[next() & 15]);
    return s;
  }

 private:
  std::mt19937_64 engine_;
};

// While building, the clock and the id source are fixed so that two builds
// are byte-for-byte the same budget; both are restored afterwards.
class DeterministicWorld {
 public:
  // The lambda keeps a reference to ids, so that generator must live longer than this object.
  // generate_budget declares it first for this reason: locals are destroyed in reverse order, and
  // the source is put back before ids goes away.
  explicit DeterministicWorld(Rng& ids) {
    models::set_random_source([&ids](uint8_t* out, size_t n) {
      // Each byte is the low eight bits of its own draw, so an id of n bytes advances the id
      // sequence by n and leaves the content generator untouched.
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(ids.next());
    });
    // The clock stands still at this moment. Accounts, rules and other records that take their
    // times from the clock all get this one, while transactions get times of their own in
    // Builder::row.
    set_time(*Timestamp::parse_stored("2025-01-01T09:00:00+00:00"));
  }
  // Runs on an exception too, so a failed build does not leave the process with repeating ids and
  // a stopped clock. Empty functions are handed over to end the override.
  ~DeterministicWorld() {
    models::set_random_source({});
    Timestamp::set_clock({});
  }
  // The lambda captures t by value, so the clock does not depend on the caller's variable still
  // existing.
  void set_time(Timestamp t) {
    Timestamp::set_clock([t] { return t; });
  }
};

// Splits the amount into an unsigned magnitude, a scale of 2 and a sign, because the magnitude
// cannot carry the sign: -35000 becomes 35000, scale 2, negative, which is -350.00. All the tables
// keep money as whole cents so that sums and ranges stay in exact integer arithmetic until this
// call.
Decimal cents(int64_t c) { return Decimal(static_cast<Decimal::u128>(c < 0 ? -c : c), 2, c < 0); }

// Dereferences the result without testing it, so the arguments must form a real calendar date. It
// is meant for the constants in the tables, not for computed or outside values.
Date day(int y, unsigned m, unsigned d) { return *Date::from_ymd(y, m, d); }

// Counts from midnight of the date, so 6 * 3600 gives 06:00:00. Values of 86400 or more would land
// on a later day and break the rule that a row's creation time falls on its own date.
Timestamp at(const Date& d, int64_t seconds_into_day) {
  return Timestamp(Timestamp::TimePoint(d.sys_days()) + std::chrono::seconds(seconds_into_day));
}

// Both ends belong to the budget. Spanning 2020 to 2024 with two leap years, it covers 1827 days,
// so days_until between them is 1826. The dates also go out to benchmarks through GeneratedBudget.
const Date kFirstDay = day(2020, 1, 1);
const Date kLastDay = day(2024, 12, 31);

// One account before it is stored. The starting amount is in cents and negative where money is
// owed; institution and last4 may be null, and the account then goes without them.
struct AccountSpec {
  const char* name;
  AccountType type;
  int64_t starting_cents;
  const char* institution;
  const char* last4;
};

// The rows must stand in the same order as the Acct values, because transfer looks up names here
// by Acct and make_accounts collects the ids in this order. More rows than kGeneratedAccounts
// would not compile, while fewer would leave trailing rows with null names.
const std::array<AccountSpec, kGeneratedAccounts> kAccountSpecs{{
    {"Everyday Checking", AccountType::Checking, 250000, "First Harbor Bank", "4821"},
    {"Joint Checking", AccountType::Checking, 120000, "First Harbor Bank", "9013"},
    {"High-Yield Savings", AccountType::Savings, 1500000, "Northwind Direct", "7730"},
    {"Emergency Fund", AccountType::Savings, 800000, "Northwind Direct", "7731"},
    {"Visa Rewards", AccountType::CreditCard, 0, "Lakeshore Card Services", "1187"},
    {"Mastercard Cashback", AccountType::CreditCard, -35000, "Summit Credit Union", "5502"},
    {"Cash Wallet", AccountType::Cash, 20000, nullptr, nullptr},
    {"Brokerage", AccountType::Investment, 2500000, "Meridian Investing", "0044"},
    {"Car Loan", AccountType::Loan, -1800000, "Summit Credit Union", "3309"},
    {"Travel Fund", AccountType::Savings, 50000, "Northwind Direct", "7735"},
}};
// Positions in kAccountSpecs and in Builder::account_ids_. It is a plain enum so that a value
// converts to an index by itself; inserting an account means changing the table and this list at
// the same place.
enum Acct {
  kChecking,
  kJoint,
  kSavings,
  kEmergency,
  kVisa,
  kMastercard,
  kCash,
  kBrokerage,
  kLoan,
  kTravel
};

// The name doubles as the key by which merchants, budgets, rules and recurring items refer to the
// category, so renaming one means changing each of those tables as well.
struct UserCategorySpec {
  const char* name;
  bool income;
  const char* parent;  // a built-in id, or null
  const char* color;
};

// Each parent is a built-in id or null, never another row of this table, so the rows can be stored
// in any order without a parent missing.
const std::array<UserCategorySpec, kGeneratedUserCategories> kUserCategories{{
    {"Kids Activities", false, nullptr, "#f59e0b"},
    {"Daycare", false, nullptr, "#fbbf24"},
    {"Home Improvement", false, "cat_expense_housing", "#b91c1c"},
    {"Home Maintenance", false, "cat_expense_housing", "#991b1b"},
    {"Furniture", false, "cat_expense_shopping", "#7c3aed"},
    {"Electronics", false, "cat_expense_shopping", "#6d28d9"},
    {"Clothing", false, "cat_expense_shopping", "#a78bfa"},
    {"Books", false, "cat_expense_education", "#c026d3"},
    {"Online Courses", false, "cat_expense_education", "#a21caf"},
    {"Gym & Fitness", false, "cat_expense_healthcare", "#16a34a"},
    {"Pharmacy", false, "cat_expense_healthcare", "#15803d"},
    {"Dental", false, "cat_expense_healthcare", "#166534"},
    {"Vision", false, "cat_expense_healthcare", "#14532d"},
    {"Pet Food", false, "cat_expense_pets", "#ea580c"},
    {"Veterinary", false, "cat_expense_pets", "#c2410c"},
    {"Parking", false, "cat_expense_transportation", "#65a30d"},
    {"Tolls", false, "cat_expense_transportation", "#4d7c0f"},
    {"Public Transit", false, "cat_expense_transportation", "#3f6212"},
    {"Car Maintenance", false, "cat_expense_transportation", "#365314"},
    {"Flights", false, "cat_expense_travel", "#0284c7"},
    {"Hotels", false, "cat_expense_travel", "#0369a1"},
    {"Vacation Rentals", false, "cat_expense_travel", "#075985"},
    {"Fast Food", false, "cat_expense_dining", "#0891b2"},
    {"Bars & Nightlife", false, "cat_expense_dining", "#0e7490"},
    {"Takeout & Delivery", false, "cat_expense_dining", "#155e75"},
    {"Household Supplies", false, nullptr, "#ca8a04"},
    {"Garden", false, "cat_expense_housing", "#4ade80"},
    {"Charity", false, "cat_expense_gifts", "#ec4899"},
    {"Birthday Gifts", false, "cat_expense_gifts", "#db2777"},
    {"Holiday Gifts", false, "cat_expense_gifts", "#be185d"},
    {"Hair & Beauty", false, "cat_expense_personal", "#9333ea"},
    {"Laundry & Dry Cleaning", false, "cat_expense_personal", "#7e22ce"},
    {"Bank Fees", false, "cat_expense_fees", "#e11d48"},
    {"Interest Charges", false, "cat_expense_fees", "#be123c"},
    {"Taxes", false, nullptr, "#6b7280"},
    {"Tax Preparation", false, "cat_expense_professional", "#4338ca"},
    {"Legal", false, "cat_expense_professional", "#3730a3"},
    {"Cloud Storage", false, "cat_expense_apps", "#9d174d"},
    {"Video Games", false, "cat_expense_entertainment", "#2563eb"},
    {"Concerts & Events", false, "cat_expense_entertainment", "#1d4ed8"},
    {"Movies", false, "cat_expense_entertainment", "#1e40af"},
    {"Hobbies", false, nullptr, "#f97316"},
    {"Photography", false, nullptr, "#fb923c"},
    {"Wedding Fund", false, nullptr, "#f472b6"},
    {"Baby Supplies", false, nullptr, "#fda4af"},
    {"Side Business Expenses", false, nullptr, "#64748b"},
    {"Rental Income", true, nullptr, "#059669"},
    {"Tax Refund", true, "cat_income_other", "#0d9488"},
    {"Cashback Rewards", true, "cat_income_other", "#0f766e"},
    {"Gifts Received", true, "cat_income_other", "#115e59"},
}};

// A merchant as it shows on statements. The statement text may carry {n}
// for a store or order number. The category is a built-in id or a user
// category's name.
struct Merchant {
  // The clean name. Only about half of the generated purchases carry it; for the others the
  // merchant shows in the statement text alone.
  const char* payee;
  const char* statement;
  // Spelled in lower case and chosen to appear in the statement text once case is ignored. If the
  // statement of a row changes, its keyword has to be checked again or the rule stops fitting its
  // own merchant.
  const char* keyword;  // what a rule for it looks for
  const char* category;
  // Both limits are in cents and both can be drawn, since Rng::between includes its ends.
  int64_t min_cents;
  int64_t max_cents;
  // Counts relative to the sum of all weights, not as a percentage, so adding a merchant makes the
  // others slightly rarer. A weight of zero would mean the merchant is not picked at all.
  int weight;  // how often it turns up
};

// The order matters in two places: make_rules takes the first rows for its extra payee rules, and
// weighted_merchant maps a draw to a row by running totals. Reordering the rows changes the
// generated budget even when their contents stay the same.
const std::vector<Merchant> kMerchants = {
    {"Starbucks", "STARBUCKS STORE {n}", "starbucks", "cat_expense_coffee", 325, 1250, 40},
    {"Dunkin'", "DUNKIN #{n}", "dunkin", "cat_expense_coffee", 250, 900, 18},
    {"Peet's Coffee", "PEETS COFFEE {n}", "peets coffee", "cat_expense_coffee", 400, 1100, 8},
    {"Blue Bottle Coffee", "BLUE BOTTLE COFFEE", "blue bottle", "cat_expense_coffee", 500, 1400, 5},
    {"Café du Monde", "CAFÉ DU MONDE {n}", "café du monde", "cat_expense_coffee", 600, 1800, 3},
    {"Corner Coffee", "SQ *CORNER COFFEE", "corner coffee", "cat_expense_coffee", 350, 950, 6},
    {"Whole Foods", "WHOLEFDS MKT {n}", "wholefds", "cat_expense_groceries", 1500, 18000, 20},
    {"Trader Joe's", "TRADER JOE S #{n}", "trader joe", "cat_expense_groceries", 1800, 14000, 24},
    {"Safeway", "SAFEWAY #{n}", "safeway", "cat_expense_groceries", 1200, 21000, 22},
    {"Kroger", "KROGER #{n}", "kroger", "cat_expense_groceries", 1500, 19000, 18},
    {"Aldi", "ALDI {n}", "aldi", "cat_expense_groceries", 1000, 11000, 12},
    {"Costco", "COSTCO WHSE #{n}", "costco whse", "cat_expense_groceries", 4500, 38000, 10},
    {"Lidl", "LIDL US {n}", "lidl", "cat_expense_groceries", 900, 9000, 6},
    {"Müller Feinkost", "MÜLLER FEINKOST", "müller", "cat_expense_groceries", 800, 6000, 2},
    {"Sprouts", "SPROUTS FARMERS MAR {n}", "sprouts farmers", "cat_expense_groceries", 1200, 9500,
     6},
    {"Chipotle", "CHIPOTLE {n}", "chipotle", "Fast Food", 950, 2800, 14},
    {"McDonald's", "MCDONALD'S F{n}", "mcdonald", "Fast Food", 550, 1900, 14},
    {"Taco Bell", "TACO BELL #{n}", "taco bell", "Fast Food", 600, 2100, 8},
    {"Chick-fil-A", "CHICK-FIL-A #{n}", "chick-fil-a", "Fast Food", 700, 2600, 9},
    {"Panera Bread", "PANERA BREAD #{n}", "panera", "cat_expense_dining", 900, 3200, 8},
    {"Olive Garden", "OLIVE GARDEN {n}", "olive garden", "cat_expense_dining", 3500, 11000, 4},
    {"The Cheesecake Factory", "CHEESECAKE FACTORY {n}", "cheesecake factory", "cat_expense_dining",
     4500, 16000, 3},
    {"Sushi Zen", "TST* SUSHI ZEN", "sushi zen", "cat_expense_dining", 3000, 12000, 4},
    {"Le Petit Bistro", "SQ *LE PETIT BISTRÓ", "petit bistr", "cat_expense_dining", 4000, 15000, 2},
    {"DoorDash", "DOORDASH*{n}", "doordash", "Takeout & Delivery", 1800, 6500, 12},
    {"Uber Eats", "UBER EATS PENDING {n}", "uber eats", "Takeout & Delivery", 1600, 5800, 10},
    {"Grubhub", "GRUBHUB*ORDER {n}", "grubhub", "Takeout & Delivery", 1700, 6000, 5},
    {"The Tipsy Crow", "THE TIPSY CROW", "tipsy crow", "Bars & Nightlife", 1800, 9000, 4},
    {"Shell", "SHELL OIL {n}", "shell oil", "cat_expense_gas", 2500, 8500, 16},
    {"Chevron", "CHEVRON {n}", "chevron", "cat_expense_gas", 2800, 9000, 14},
    {"Exxon", "EXXONMOBIL {n}", "exxonmobil", "cat_expense_gas", 2600, 8200, 8},
    {"Costco Gas", "COSTCO GAS #{n}", "costco gas", "cat_expense_gas", 3000, 7500, 5},
    {"Uber", "UBER *TRIP {n}", "uber *trip", "cat_expense_rideshare", 900, 4800, 12},
    {"Lyft", "LYFT *RIDE {n}", "lyft", "cat_expense_rideshare", 850, 4200, 8},
    {"City Parking", "PARKMOBILE {n}", "parkmobile", "Parking", 300, 2400, 6},
    {"E-ZPass", "E-ZPASS REPLENISH", "e-zpass", "Tolls", 2500, 5000, 2},
    {"Metro Transit", "METRO TRANSIT ORCA", "metro transit", "Public Transit", 275, 5000, 6},
    {"Jiffy Lube", "JIFFY LUBE #{n}", "jiffy lube", "Car Maintenance", 4500, 12000, 1},
    {"Discount Tire", "DISCOUNT TIRE {n}", "discount tire", "Car Maintenance", 9000, 65000, 1},
    {"Amazon", "AMAZON.COM*{n} AMZN.COM/BILL", "amazon.com", "cat_expense_shopping", 899, 15999,
     30},
    {"Amazon Marketplace", "AMZN MKTP US*{n}", "amzn mktp", "cat_expense_shopping", 699, 8999, 20},
    {"Target", "TARGET {n}", "target", "cat_expense_shopping", 1200, 16000, 16},
    {"Walmart", "WAL-MART #{n}", "wal-mart", "cat_expense_shopping", 900, 14000, 14},
    {"Best Buy", "BESTBUY.COM {n}", "bestbuy", "Electronics", 1999, 129999, 3},
    {"Apple Store", "APPLE STORE R{n}", "apple store", "Electronics", 2900, 159900, 2},
    {"IKEA", "IKEA SEATTLE", "ikea", "Furniture", 2500, 89900, 2},
    {"Wayfair", "WAYFAIR*{n}", "wayfair", "Furniture", 4500, 69900, 2},
    {"Home Depot", "THE HOME DEPOT #{n}", "home depot", "Home Improvement", 1200, 45000, 8},
    {"Lowe's", "LOWES #{n}", "lowes", "Home Improvement", 1500, 38000, 6},
    {"Ace Hardware", "ACE HARDWARE {n}", "ace hardware", "Home Maintenance", 600, 9000, 4},
    {"Uniqlo", "UNIQLO USA {n}", "uniqlo", "Clothing", 1990, 12900, 4},
    {"Old Navy", "OLD NAVY US {n}", "old navy", "Clothing", 1500, 9800, 4},
    {"Nordstrom", "NORDSTROM #{n}", "nordstrom", "Clothing", 4500, 32000, 2},
    {"Zara", "ZARA USA {n}", "zara", "Clothing", 2990, 15900, 2},
    {"Barnes & Noble", "BARNES & NOBLE #{n}", "barnes & noble", "Books", 999, 6500, 3},
    {"Powell's Books", "POWELLS BOOKS", "powells", "Books", 800, 5500, 2},
    {"CVS Pharmacy", "CVS/PHARMACY #{n}", "cvs/pharmacy", "Pharmacy", 499, 8500, 10},
    {"Walgreens", "WALGREENS #{n}", "walgreens", "Pharmacy", 399, 7200, 8},
    {"Bright Smile Dental", "BRIGHT SMILE DENTAL", "bright smile", "Dental", 8500, 45000, 1},
    {"City Vision Center", "CITY VISION CENTER", "vision center", "Vision", 7500, 32000, 1},
    {"Evergreen Clinic", "EVERGREEN CLINIC COPAY", "evergreen clinic", "cat_expense_healthcare",
     2000, 15000, 3},
    {"Petco", "PETCO {n}", "petco", "Pet Food", 1500, 9000, 5},
    {"Chewy", "CHEWY.COM {n}", "chewy", "Pet Food", 2500, 11000, 4},
    {"Banfield Pet Hospital", "BANFIELD PET HOSP #{n}", "banfield", "Veterinary", 6500, 42000, 1},
    {"AMC Theatres", "AMC {n} ONLINE", "amc", "Movies", 1200, 4800, 4},
    {"Ticketmaster", "TICKETMASTER *{n}", "ticketmaster", "Concerts & Events", 4500, 32000, 2},
    {"Steam", "STEAMGAMES.COM {n}", "steamgames", "Video Games", 499, 5999, 4},
    {"Nintendo eShop", "NINTENDO *ESHOP", "nintendo", "Video Games", 999, 6999, 2},
    {"Great Clips", "GREAT CLIPS #{n}", "great clips", "Hair & Beauty", 1800, 3500, 3},
    {"Sephora", "SEPHORA #{n}", "sephora", "Hair & Beauty", 1500, 12000, 3},
    {"Sparkle Cleaners", "SPARKLE DRY CLEANERS", "dry cleaners", "Laundry & Dry Cleaning", 1200,
     4500, 2},
    {"Delta Air Lines", "DELTA AIR {n}", "delta air", "Flights", 15000, 89000, 1},
    {"United Airlines", "UNITED {n}", "united", "Flights", 14000, 92000, 1},
    {"Marriott", "MARRIOTT {n}", "marriott", "Hotels", 16000, 120000, 1},
    {"Airbnb", "AIRBNB * HM{n}", "airbnb", "Vacation Rentals", 18000, 160000, 1},
    {"Hotel Zürich Mitte", "HOTEL ZÜRICH MITTE", "zürich", "Hotels", 22000, 90000, 1},
    {"Udemy", "UDEMY* ONLINE COURSE", "udemy", "Online Courses", 1299, 19999, 1},
    {"Coursera", "COURSERA {n}", "coursera", "Online Courses", 3900, 7900, 1},
    {"Red Cross", "AMERICAN RED CROSS", "red cross", "Charity", 2500, 20000, 1},
    {"Hallmark", "HALLMARK {n}", "hallmark", "Birthday Gifts", 399, 4500, 2},
    {"Etsy", "ETSY.COM - {n}", "etsy", "Holiday Gifts", 1200, 8500, 3},
    {"Michaels", "MICHAELS STORES {n}", "michaels", "Hobbies", 800, 9000, 3},
    {"B&H Photo", "B&H PHOTO {n}", "b&h photo", "Photography", 2500, 150000, 1},
    {"Buy Buy Baby", "BUYBUY BABY #{n}", "buybuy baby", "Baby Supplies", 1500, 22000, 1},
    {"Staples", "STAPLES {n}", "staples", "Side Business Expenses", 800, 12000, 2},
    {"Green Thumb Nursery", "GREEN THUMB NURSERY", "green thumb", "Garden", 1500, 18000, 2},
    {"USPS", "USPS PO {n}", "usps", "cat_expense_other", 120, 2500, 3},
    {"The UPS Store", "THE UPS STORE {n}", "ups store", "cat_expense_other", 800, 4500, 1},
    {"Jewel-Osco", "JEWEL OSCO {n}", "jewel osco", "cat_expense_groceries", 1200, 9000, 4},
    {"Bi-Mart", "BI-MART #{n}", "bi-mart", "Household Supplies", 800, 6500, 3},
    {"Dollar Tree", "DOLLAR TREE {n}", "dollar tree", "Household Supplies", 125, 3500, 4},
    {"Bank Fee", "MONTHLY SERVICE FEE", "service fee", "Bank Fees", 500, 1500, 1},
    {"ATM Fee", "NON-NETWORK ATM FEE", "atm fee", "Bank Fees", 250, 450, 2},
    {"Interest Charge", "INTEREST CHARGE ON PURCHASES", "interest charge", "Interest Charges", 300,
     4500, 1},
    {"H&R Block", "H&R BLOCK {n}", "h&r block", "Tax Preparation", 9900, 29900, 1},
};

// The three empty entries are intentional weight: with ten entries, about 30 percent of the
// purchases get no prefix. The others end in a space because statement_text joins them directly to
// the merchant.
const std::vector<const char*> kPrefixes = {"",
                                            "",
                                            "",
                                            "POS PURCHASE ",
                                            "DEBIT CARD PURCHASE ",
                                            "CHECKCARD ",
                                            "PURCHASE AUTHORIZED ON ",
                                            "POS DEBIT ",
                                            "ACH DEBIT ",
                                            "RECURRING PMT "};
// The empty last entry makes about one purchase in eighteen go without a place, and statement_text
// then leaves out the separating space too.
const std::vector<const char*> kPlaces = {
    "SEATTLE WA",  "PORTLAND OR",    "BELLEVUE WA", "TACOMA WA",   "SPOKANE WA",   "BOISE ID",
    "SAN JOSE CA", "OAKLAND CA",     "DENVER CO",   "CHICAGO IL",  "AUSTIN TX",    "BROOKLYN NY",
    "ST. PAUL MN", "NEW ORLEANS LA", "BOSTON MA",   "MONTRÉAL QC", "800-555-0199", ""};
const std::vector<const char*> kNotes = {
    "split with Sam",        "reimbursable",       "birthday dinner", "work trip",
    "return pending",        "gift for Mom",       "paid in cash",    "check receipt",
    "shared with roommates", "warranty until 2026"};

// One recurring item together with the rule for its history. make_recurring turns a row into a
// stored item and one transaction for each due date from start up to stops, or up to the last day
// of the budget.
struct RecurringSpec {
  Acct account;
  TransactionType type;
  // The usual amount in cents, positive for income and expense alike, since type tells the
  // direction. For utilities it is the middle from which single bills stray.
  int64_t cents;
  const char* description;
  const char* category;  // built-in id, user category name, or null
  const char* payee;
  RecurrenceFrequency frequency;
  Date start;
  // Set on the monthly rows, where it equals the day of start; weekly, biweekly, quarterly and
  // yearly rows leave it empty and repeat from start alone.
  std::optional<int32_t> day_of_month;
  std::optional<int32_t> reminder_days;
  // Also decides the status of the generated payments: rows that post by themselves get a settled
  // status by age, the others keep the one drawn in status_for.
  bool auto_post;
  std::optional<Date> stops;  // the last day it ran (cancelled afterwards)
};

// The order of the rows is part of the result, because make_recurring uses up draws row by row. A
// row added in the middle changes the amounts, times and statuses of everything generated after
// it, so kStamp has to change as well.
std::vector<RecurringSpec> recurring_specs() {
  using F = RecurrenceFrequency;
  const auto in = TransactionType::Income;
  const auto ex = TransactionType::Expense;
  const std::optional<int32_t> none;
  return {
      {kChecking,
       in,
       284500,
       "ACME CORP PAYROLL PPD ID 9100012",
       "cat_income_salary",
       "Acme Corp",
       F::Biweekly,
       day(2020, 1, 3),
       none,
       none,
       true,
       {}},
      {kJoint,
       in,
       162000,
       "NORTHSIDE HOSPITAL DIR DEP",
       "cat_income_salary",
       "Northside Hospital",
       F::Monthly,
       day(2020, 1, 15),
       15,
       none,
       true,
       {}},
      {kJoint,
       in,
       145000,
       "MAPLE ST DUPLEX RENT ZELLE",
       "Rental Income",
       "Tenant - Maple St",
       F::Monthly,
       day(2020, 2, 1),
       1,
       2,
       false,
       {}},
      {kSavings,
       in,
       1875,
       "INTEREST PAYMENT",
       "cat_income_investment",
       "Northwind Direct",
       F::Monthly,
       day(2020, 1, 31),
       31,
       none,
       true,
       {}},
      {kEmergency,
       in,
       950,
       "INTEREST PAYMENT",
       "cat_income_investment",
       "Northwind Direct",
       F::Monthly,
       day(2020, 1, 31),
       31,
       none,
       true,
       {}},
      {kBrokerage,
       in,
       41230,
       "DIVIDEND REINVEST VTSAX",
       "cat_income_investment",
       "Meridian Investing",
       F::Quarterly,
       day(2020, 3, 27),
       none,
       none,
       true,
       {}},
      {kChecking,
       ex,
       215000,
       "CASCADE PROPERTY MGMT RENT",
       "cat_expense_housing",
       "Cascade Property Mgmt",
       F::Monthly,
       day(2020, 1, 1),
       1,
       5,
       false,
       {}},
      {kChecking,
       ex,
       8940,
       "SEATTLE CITY LIGHT UTIL PMT",
       "cat_expense_utilities",
       "Seattle City Light",
       F::Monthly,
       day(2020, 1, 12),
       12,
       3,
       false,
       {}},
      {kChecking,
       ex,
       6420,
       "SPU WATER SEWER PAYMENT",
       "cat_expense_utilities",
       "Seattle Public Utilities",
       F::Monthly,
       day(2020, 1, 20),
       20,
       3,
       false,
       {}},
      {kChecking,
       ex,
       7999,
       "COMCAST XFINITY INTERNET",
       "cat_expense_utilities",
       "Xfinity",
       F::Monthly,
       day(2020, 1, 8),
       8,
       3,
       true,
       {}},
      {kChecking,
       ex,
       4850,
       "PSE GAS BILL PAYMENT",
       "cat_expense_utilities",
       "Puget Sound Energy",
       F::Monthly,
       day(2020, 1, 18),
       18,
       3,
       false,
       {}},
      {kVisa,
       ex,
       8500,
       "VERIZON WIRELESS PAYMENTS",
       "cat_expense_phone",
       "Verizon",
       F::Monthly,
       day(2020, 1, 22),
       22,
       3,
       true,
       {}},
      {kVisa,
       ex,
       1549,
       "NETFLIX.COM",
       "cat_expense_streaming",
       "Netflix",
       F::Monthly,
       day(2020, 1, 5),
       5,
       2,
       true,
       {}},
      {kVisa,
       ex,
       1099,
       "SPOTIFY USA",
       "cat_expense_music",
       "Spotify",
       F::Monthly,
       day(2020, 1, 9),
       9,
       2,
       true,
       {}},
      {kVisa, ex, 1799, "HULU 877-8244858", "cat_expense_streaming", "Hulu", F::Monthly,
       day(2020, 3, 14), 14, 2, true, day(2023, 6, 14)},
      {kVisa,
       ex,
       1399,
       "DISNEY PLUS",
       "cat_expense_streaming",
       "Disney+",
       F::Monthly,
       day(2020, 4, 2),
       2,
       2,
       true,
       {}},
      {kMastercard, ex, 1599, "HBO MAX", "cat_expense_streaming", "HBO Max", F::Monthly,
       day(2020, 6, 1), 1, 2, true, day(2022, 11, 1)},
      {kMastercard,
       ex,
       1399,
       "YOUTUBE PREMIUM GOOGLE",
       "cat_expense_streaming",
       "YouTube",
       F::Monthly,
       day(2021, 2, 11),
       11,
       2,
       true,
       {}},
      {kVisa,
       ex,
       299,
       "APPLE.COM/BILL ICLOUD",
       "Cloud Storage",
       "Apple",
       F::Monthly,
       day(2020, 1, 16),
       16,
       none,
       true,
       {}},
      {kVisa, ex, 1199, "DROPBOX*PLUS", "Cloud Storage", "Dropbox", F::Monthly, day(2020, 1, 27),
       27, 2, true, day(2024, 1, 27)},
      {kMastercard,
       ex,
       5499,
       "ADOBE *CREATIVE CLOUD",
       "cat_expense_apps",
       "Adobe",
       F::Monthly,
       day(2020, 5, 6),
       6,
       3,
       true,
       {}},
      {kMastercard,
       ex,
       9999,
       "MICROSOFT*365 FAMILY",
       "cat_expense_apps",
       "Microsoft",
       F::Yearly,
       day(2020, 8, 19),
       none,
       7,
       true,
       {}},
      {kVisa,
       ex,
       4900,
       "PURE FITNESS MEMBERSHIP",
       "Gym & Fitness",
       "Pure Fitness",
       F::Monthly,
       day(2020, 1, 3),
       3,
       3,
       true,
       {}},
      {kChecking,
       ex,
       13850,
       "STATE FARM AUTO INS",
       "cat_expense_insurance",
       "State Farm",
       F::Monthly,
       day(2020, 1, 25),
       25,
       5,
       false,
       {}},
      {kChecking,
       ex,
       1800,
       "LEMONADE RENTERS INS",
       "cat_expense_insurance",
       "Lemonade",
       F::Monthly,
       day(2020, 2, 10),
       10,
       3,
       true,
       {}},
      {kChecking,
       ex,
       4275,
       "HAVEN LIFE INSURANCE",
       "cat_expense_insurance",
       "Haven Life",
       F::Monthly,
       day(2020, 1, 28),
       28,
       3,
       true,
       {}},
      {kChecking,
       ex,
       31200,
       "NAVIENT STUDENT LOAN",
       "cat_expense_loan",
       "Navient",
       F::Monthly,
       day(2020, 1, 21),
       21,
       5,
       false,
       {}},
      {kMastercard,
       ex,
       1700,
       "NYTIMES DIGITAL",
       "cat_expense_news",
       "The New York Times",
       F::Monthly,
       day(2020, 9, 4),
       4,
       none,
       true,
       {}},
      {kMastercard,
       ex,
       1499,
       "XBOX GAME PASS",
       "cat_expense_gaming",
       "Microsoft",
       F::Monthly,
       day(2021, 1, 13),
       13,
       2,
       true,
       {}},
      {kVisa, ex, 7999, "PLAYSTATION NETWORK PLUS", "cat_expense_gaming", "PlayStation", F::Yearly,
       day(2020, 11, 20), none, 7, true, day(2023, 11, 20)},
      {kVisa,
       ex,
       13900,
       "AMAZON PRIME*MEMBERSHIP",
       "cat_expense_subscriptions",
       "Amazon",
       F::Yearly,
       day(2020, 2, 17),
       none,
       7,
       true,
       {}},
      {kChecking,
       ex,
       6000,
       "COSTCO ANNUAL MEMBERSHIP",
       "cat_expense_subscriptions",
       "Costco",
       F::Yearly,
       day(2020, 4, 30),
       none,
       7,
       false,
       {}},
      {kChecking,
       ex,
       2500,
       "RED CROSS MONTHLY GIFT",
       "Charity",
       "American Red Cross",
       F::Monthly,
       day(2020, 1, 15),
       15,
       none,
       true,
       {}},
      {kJoint,
       ex,
       32500,
       "LITTLE SPROUTS DAYCARE",
       "Daycare",
       "Little Sprouts",
       F::Weekly,
       day(2021, 9, 6),
       none,
       1,
       false,
       {}},
      {kJoint,
       ex,
       6500,
       "SWIM ACADEMY LESSONS",
       "Kids Activities",
       "Swim Academy",
       F::Monthly,
       day(2022, 1, 10),
       10,
       3,
       false,
       {}},
      {kJoint,
       ex,
       3999,
       "BARKBOX SUBSCRIPTION",
       "Pet Food",
       "BarkBox",
       F::Monthly,
       day(2020, 7, 7),
       7,
       none,
       true,
       {}},
      {kChecking,
       ex,
       2999,
       "HELLO FRESH MEAL KIT",
       "cat_expense_groceries",
       "HelloFresh",
       F::Weekly,
       day(2023, 3, 2),
       none,
       none,
       true,
       {}},
      {kChecking,
       ex,
       1200,
       "SEATTLE TIMES DIGITAL",
       "cat_expense_news",
       "The Seattle Times",
       F::Quarterly,
       day(2020, 2, 1),
       none,
       5,
       true,
       {}},
      {kVisa,
       ex,
       899,
       "AUDIBLE MEMBERSHIP",
       "cat_expense_subscriptions",
       "Audible",
       F::Monthly,
       day(2020, 1, 29),
       29,
       2,
       true,
       {}},
      {kChecking,
       ex,
       42000,
       "SUMMIT CU AUTO LOAN PMT",
       "cat_expense_loan",
       "Summit Credit Union",
       F::Monthly,
       day(2020, 1, 5),
       5,
       5,
       false,
       {}},
  };
}

// The category is a built-in id or a user category's name, resolved by Builder::category, and
// cents is the limit for one period, not for a month.
struct BudgetSpec {
  const char* category;
  int64_t cents;
  models::BudgetPeriod period;
  bool rollover;
};

// The number of rows must equal kGeneratedBudgets, which make_budgets checks at run time because a
// vector cannot do so when compiling.
std::vector<BudgetSpec> budget_specs() {
  using P = models::BudgetPeriod;
  return {
      {"cat_expense_groceries", 90000, P::Monthly, false},
      {"cat_expense_dining", 35000, P::Monthly, true},
      {"cat_expense_coffee", 8000, P::Monthly, false},
      {"cat_expense_gas", 25000, P::Monthly, false},
      {"cat_expense_rideshare", 10000, P::Monthly, false},
      {"cat_expense_shopping", 40000, P::Monthly, true},
      {"cat_expense_entertainment", 15000, P::Monthly, false},
      {"cat_expense_streaming", 7000, P::Monthly, false},
      {"cat_expense_utilities", 30000, P::Monthly, false},
      {"cat_expense_healthcare", 50000, P::Quarterly, false},
      {"cat_expense_travel", 400000, P::Yearly, true},
      {"cat_expense_pets", 15000, P::Monthly, false},
      {"cat_expense_personal", 12000, P::Monthly, false},
      {"cat_expense_gifts", 150000, P::Yearly, false},
      {"cat_expense_education", 60000, P::Yearly, false},
      {"cat_expense_subscriptions", 5000, P::Monthly, false},
      {"cat_expense_apps", 8000, P::Monthly, false},
      {"cat_expense_other", 20000, P::Monthly, false},
      {"Fast Food", 12000, P::Monthly, false},
      {"Takeout & Delivery", 15000, P::Monthly, true},
      {"Clothing", 45000, P::Quarterly, true},
      {"Electronics", 100000, P::Yearly, false},
      {"Home Improvement", 60000, P::Quarterly, true},
      {"Household Supplies", 6000, P::Monthly, false},
      {"Pharmacy", 5000, P::Monthly, false},
      {"Parking", 4000, P::Monthly, false},
      {"Kids Activities", 20000, P::Monthly, false},
      {"Hair & Beauty", 6000, P::Monthly, false},
      {"Video Games", 3000, P::Biweekly, false},
      {"Public Transit", 2500, P::Weekly, false},
  };
}

// The user's own keyword rules; distinct after lower-casing.
const std::vector<std::pair<const char*, const char*>> kUserKeywords = {
    {"Zelle to Sam", "cat_expense_other"},
    {"Venmo", "cat_expense_other"},
    {"PayPal *eBay", "cat_expense_shopping"},
    {"Poke Bowl", "Fast Food"},
    {"Pho", "cat_expense_dining"},
    {"Ramen", "cat_expense_dining"},
    {"Bakery", "cat_expense_dining"},
    {"Brewery", "Bars & Nightlife"},
    {"Taproom", "Bars & Nightlife"},
    {"Farmers Market", "cat_expense_groceries"},
    {"Co-op", "cat_expense_groceries"},
    {"Car Wash", "Car Maintenance"},
    {"Tire", "Car Maintenance"},
    {"Oil Change", "Car Maintenance"},
    {"Garage", "Parking"},
    {"Ferry", "Public Transit"},
    {"Amtrak", "Public Transit"},
    {"Hostel", "Hotels"},
    {"Inn", "Hotels"},
    {"Museum", "cat_expense_entertainment"},
    {"Zoo", "Kids Activities"},
    {"Aquarium", "Kids Activities"},
    {"Bowling", "cat_expense_entertainment"},
    {"Climbing Gym", "Gym & Fitness"},
    {"Yoga", "Gym & Fitness"},
    {"Pilates", "Gym & Fitness"},
    {"Salon", "Hair & Beauty"},
    {"Barber", "Hair & Beauty"},
    {"Nail Spa", "Hair & Beauty"},
    {"Florist", "Birthday Gifts"},
    {"Toy", "Kids Activities"},
    {"LEGO", "Kids Activities"},
    {"Hardware", "Home Maintenance"},
    {"Plumbing", "Home Maintenance"},
    {"Locksmith", "Home Maintenance"},
    {"Pet Supplies", "Pet Food"},
    {"Animal Hospital", "Veterinary"},
    {"Optometr", "Vision"},
    {"Orthodont", "Dental"},
    {"Urgent Care", "cat_expense_healthcare"},
    {"Lab Corp", "cat_expense_healthcare"},
    {"IRS Treas", "Taxes"},
    {"Dept of Revenue", "Taxes"},
    {"Law Office", "Legal"},
    {"Notary", "Legal"},
    {"Camera", "Photography"},
    {"Yarn", "Hobbies"},
    {"Guitar Center", "Hobbies"},
    {"Bridal", "Wedding Fund"},
    {"Diapers", "Baby Supplies"},
    {"Office Depot", "Side Business Expenses"},
    {"Printing", "Side Business Expenses"},
    {"Cashback Bonus", "Cashback Rewards"},
    {"Tax Refund", "Tax Refund"},
    {"Deposit Mobile", "cat_income_other"},
    {"Etsy Payout", "cat_income_freelance"},
    {"Upwork", "cat_income_freelance"},
    {"Fiverr", "cat_income_freelance"},
    {"Café", "cat_expense_coffee"},
    {"Crêperie", "cat_expense_dining"},
};

// The field names the part of a transaction that the pattern is matched against; the rows use
// "description" and "payee". The category follows the same id-or-name convention as in the other
// tables.
struct RegexRule {
  const char* pattern;
  const char* category;
  const char* field;
};
const std::vector<RegexRule> kRegexRules = {
    {"^pos (purchase|debit) .*coffee", "cat_expense_coffee", "description"},
    {"amzn\\s*mktp", "cat_expense_shopping", "description"},
    {"^uber\\s+\\*?trip", "cat_expense_rideshare", "description"},
    {"(shell|chevron|exxon).*\\d+", "cat_expense_gas", "description"},
    {"payroll.*ppd", "cat_income_salary", "description"},
    {"interest (payment|paid)", "cat_income_investment", "description"},
    {"netflix|hulu|disney plus", "cat_expense_streaming", "description"},
    {"^sq \\*", "cat_expense_dining", "description"},
    {"^tst\\* ", "cat_expense_dining", "description"},
    {"doordash|grubhub|uber eats", "Takeout & Delivery", "description"},
    {"atm (fee|withdrawal)", "Bank Fees", "description"},
    {"(cvs|walgreens).*pharm", "Pharmacy", "description"},
    {"home ?depot|lowes", "Home Improvement", "description"},
    {"insurance|ins\\b", "cat_expense_insurance", "description"},
    {"rent\\b", "cat_expense_housing", "description"},
    {"(student|auto) loan", "cat_expense_loan", "description"},
    {"^(acme|northside)", "cat_income_salary", "payee"},
    {"airlines?|air lines", "Flights", "description"},
    {"hotel|marriott|hilton", "Hotels", "description"},
    {"z[uü]rich", "Hotels", "description"},
};

// Holds the state of one build. The steps feed each other through the members: account and
// category ids come first, then recurring items, transfers, splits and purchases pile up
// transactions in memory, and one last pass writes them in date order. It is meant to be used
// once, since the id lists are not cleared between builds.
class Builder {
 public:
  // Keeps references to the connection and the generator, so both must outlive the object.
  // transactions is the exact number of stored transactions wanted, with split parents and split
  // parts each counted.
  Builder(database::Connection& c, Rng& rng, size_t transactions)
      : c_(c), rng_(rng), transactions_(transactions) {}

  // The order is fixed by what each step needs. Rows need account ids, rules and budgets need
  // category ids, transfers count the recurring rows already collected, and purchases fill
  // whatever number the earlier steps left open. Since all steps share one generator, swapping two
  // of them would also change the content.
  void build() {
    // One transaction for everything spares SQLite a commit per record, which would dominate the
    // time at 100,000 rows. SQLite refuses a BEGIN inside an open transaction, so the store
    // functions called up to the COMMIT must not issue one themselves. If a step throws, the
    // COMMIT is not reached.
    c_.execute_batch("BEGIN");
    make_accounts();
    make_categories();
    make_rules();
    make_budgets();
    make_recurring();
    make_transfers();
    make_splits();
    make_purchases();
    store_transactions();
    cancel_stopped_recurring();
    c_.execute_batch("COMMIT");
  }

 private:
  // User categories get generated ids, so the tables name them and this looks the id up. Anything
  // not found is taken to be a built-in id and returned unchanged; a misspelled category name is
  // therefore passed on as if it were an id, not reported here.
  std::string category(const char* name_or_id) const {
    auto it = user_category_ids_.find(name_or_id);
    return it != user_category_ids_.end() ? it->second : std::string(name_or_id);
  }

  // Adds 0 to 1826 days to the first day, so both the first and the last day of the budget can
  // come up.
  Date random_day() { return *kFirstDay.add_days(rng_.between(0, kFirstDay.days_until(kLastDay))); }

  // Statement-style text: prefix, merchant with a store number, a place.
  std::string statement_text(const Merchant& m) {
    // The number is drawn only when the merchant's text has the marker, and the 3 is the marker's
    // length. With "CHECKCARD " as the prefix, 4821 as the number and "BOISE ID" as the place,
    // "STORE {n}" becomes "CHECKCARD STORE 4821 BOISE ID".
    std::string s = m.statement;
    if (auto at = s.find("{n}"); at != std::string::npos)
      s.replace(at, 3, std::to_string(rng_.between(100, 99999)));
    std::string out = rng_.pick(kPrefixes);
    out += s;
    if (const char* place = rng_.pick(kPlaces); *place != '\0') {
      out += ' ';
      out += place;
    }
    return out;
  }

  // The tests run in order and each chance is drawn only if the date test before it holds, so the
  // number of draws depends on the date. For rows more than 90 days old this gives about 2 percent
  // void, 44 percent reconciled (45 percent of the remaining 98) and 54 percent cleared.
  TransactionStatus status_for(const Date& d) {
    // days_until is zero or negative for dates up to the last day, so > -10 selects the final ten
    // days, 22 to 31 December. About 60 percent of those rows are still pending.
    if (kLastDay.days_until(d) > -10 && rng_.chance(60)) return TransactionStatus::Pending;
    if (rng_.chance(2)) return TransactionStatus::Void;
    if (d.days_until(kLastDay) > 90 && rng_.chance(45)) return TransactionStatus::Reconciled;
    return TransactionStatus::Cleared;
  }

  // The common start of every generated transaction. It draws a creation time and then a status
  // even when the caller replaces them afterwards, so dropping a draw that looks wasted would
  // shift all later content.
  Transaction row(Acct account, TransactionType type, int64_t amount_cents, const Date& d,
                  std::string description) {
    Transaction t = Transaction::create(account_ids_[account], type, cents(amount_cents), d,
                                        std::move(description));
    // Puts the creation time on the transaction's own day, between 06:00 and 22:00, in place of
    // the frozen clock. The final sort depends on this to give rows of one day a believable order.
    t.created_at = t.updated_at = at(d, rng_.between(6 * 3600, 22 * 3600));
    t.status = status_for(d);
    return t;
  }

  void make_accounts() {
    for (const auto& spec : kAccountSpecs) {
      auto a = models::Account::create(spec.name, spec.type);
      // Both amounts start out equal because no transaction has been stored yet at this point.
      a.starting_balance = a.balance = cents(spec.starting_cents);
      if (spec.institution) a.institution = spec.institution;
      if (spec.last4) a.account_number_last4 = spec.last4;
      repo::create_account(c_, a);
      // Appended in table order, which is what lets an Acct value serve as the index later on.
      account_ids_.push_back(a.id);
    }
  }

  void make_categories() {
    for (const auto& spec : kUserCategories) {
      auto cat = models::Category::create(
          spec.name, spec.income ? models::CategoryType::Income : models::CategoryType::Expense,
          spec.color);
      if (spec.parent) cat.parent_id = spec.parent;
      repo::create_category(c_, cat);
      // Remembers the generated id under the name; from here on category() can resolve this entry,
      // so the steps that refer to user categories have to come after this one.
      user_category_ids_[spec.name] = cat.id;
    }
  }

  // Reaches exactly kGeneratedRules from four sources: one keyword rule per merchant, the regex
  // rules, as many payee rules as are needed to fill the gap, and the user's own keywords. The
  // running count is kept so that growing one table shrinks the payee part instead of changing the
  // total.
  void make_rules() {
    int stored = 0;
    for (const auto& m : kMerchants) {
      // The priority ranges of the three kinds overlap, 5 to 40 here, 0 to 20 for regex rules and
      // 10 to 30 for payee rules, so rules of different kinds are interleaved when ordered by
      // priority.
      auto r = models::CategoryRule::with_priority(category(m.category), m.keyword, "description",
                                                   static_cast<int32_t>(rng_.between(5, 40)));
      repo::create_category_rule(c_, r);
      ++stored;
    }
    for (const auto& x : kRegexRules) {
      auto r = models::CategoryRule::with_priority(category(x.category), x.pattern, x.field,
                                                   static_cast<int32_t>(rng_.between(0, 20)));
      r.is_regex = true;
      repo::create_category_rule(c_, r);
      ++stored;
    }
    // Payee rules for the merchants that most often carry a payee.
    for (size_t i = 0; stored + static_cast<int>(kUserKeywords.size()) < kGeneratedRules; ++i) {
      // The loop leaves room for the user keywords, which are stored afterwards, and takes
      // merchants from the front of the table. The gap it fills must not be larger than
      // kMerchants, because i has no other limit.
      const auto& m = kMerchants[i];
      auto r = models::CategoryRule::with_priority(category(m.category), m.payee, "payee",
                                                   static_cast<int32_t>(rng_.between(10, 30)));
      repo::create_category_rule(c_, r);
      ++stored;
    }
    for (const auto& [keyword, cat] : kUserKeywords) {
      repo::create_user_category_rule(c_, keyword, category(cat));
      ++stored;
    }
    // Catches tables that have grown past the total: the payee loop then adds nothing and the
    // count ends too high.
    if (stored != kGeneratedRules) throw std::logic_error("the rule tables do not add up");
  }

  void make_budgets() {
    auto specs = budget_specs();
    if (specs.size() != kGeneratedBudgets) throw std::logic_error("the budget table is short");
    for (const auto& b : specs) {
      const std::string id = category(b.category);
      // The budget's name is built from the stored category, not from the table, so a row given by
      // built-in id still gets a readable name. It also means the category must already be in the
      // database when this runs.
      auto budget = models::Budget::create(repo::get_category(c_, id).name + " budget", id,
                                           cents(b.cents), b.period, kFirstDay);
      budget.rollover = b.rollover;
      repo::create_budget(c_, budget);
    }
  }

  // Walks each item through its due dates and collects a transaction for each one, linked by
  // recurring_id. The transactions wait in rows_ and are stored much later, after the item itself,
  // so the link points to an existing record by then.
  void make_recurring() {
    auto specs = recurring_specs();
    if (specs.size() != kGeneratedRecurring) throw std::logic_error("the recurring table is short");
    for (const auto& s : specs) {
      auto item = models::RecurringTransaction::create(
          account_ids_[s.account], s.type, cents(s.cents), s.description, s.frequency, s.start);
      if (s.category) item.category_id = category(s.category);
      item.payee = s.payee;
      item.day_of_month = s.day_of_month;
      item.reminder_days = s.reminder_days;
      item.auto_post = s.auto_post;
      // The last day is inclusive, as the loop runs while the due date is not after it: an item
      // whose stops date is itself a due date still gets that final payment.
      const Date last = s.stops.value_or(kLastDay);
      std::optional<Date> due = s.start;
      // Ends either when the next date passes last or when calculate_next_occurrence has no
      // further date to give, which is why due is optional.
      while (due && *due <= last) {
        // Bills wobble a little from month to month; salaries do not.
        int64_t amount = s.cents;
        // Comparing through string_view compares the text; two const char pointers would be
        // compared by address. For the utility rows the factor is 80 to 125 percent in integer
        // arithmetic, so 8940 cents ranges from 7152 to 11175, and fractions of a cent are cut
        // off: 6420 at 93 percent gives 5970.
        if (s.category && std::string_view(s.category) == "cat_expense_utilities")
          amount = s.cents * rng_.between(80, 125) / 100;
        Transaction t = row(s.account, s.type, amount, *due, s.description);
        t.payee = s.payee;
        t.category_id = item.category_id;
        t.recurring_id = item.id;
        // Overrides the drawn status, so automatic payments are not pending or void even in the
        // final days. A payment exactly 90 days before the last day is cleared and one of 91 days
        // is reconciled.
        if (s.auto_post)
          t.status = due->days_until(kLastDay) > 90 ? TransactionStatus::Reconciled
                                                    : TransactionStatus::Cleared;
        rows_.push_back(std::move(t));
        due = item.calculate_next_occurrence(*due);
      }
      // After the loop due holds the first date that was not generated, so the item continues
      // where its history ends and no payment is expected twice. If there is no further date, the
      // last day stands in.
      item.next_occurrence = due.value_or(last);
      repo::create_recurring(c_, item);
      // The item is stored as running for now; cancel_stopped_recurring ends it after its history
      // has been written.
      if (s.stops) stopped_.push_back(item.id);
    }
  }

  // Adds two rows for one movement of money, one on each account, with the same positive amount.
  // They share a pair id and each names the other's account, so both sides have to be written
  // together. Without a description the text is just "Transfer to High-Yield Savings"; with one, a
  // colon and the description follow.
  void transfer(Acct from, Acct to, int64_t amount_cents, const Date& d,
                const std::optional<std::string>& description) {
    const std::string pair = models::new_record_id();
    const std::string& from_name = kAccountSpecs[from].name;
    const std::string& to_name = kAccountSpecs[to].name;
    const std::string suffix = description ? ": " + *description : "";
    Transaction out =
        row(from, TransactionType::Transfer, amount_cents, d, "Transfer to " + to_name + suffix);
    Transaction in =
        row(to, TransactionType::Transfer, amount_cents, d, "Transfer from " + from_name + suffix);
    // The second row drew a time and status of its own; copying the first row's keeps the two
    // sides of one movement from disagreeing. As date and time are then equal, the stable sort
    // later keeps the outgoing row ahead of the incoming one.
    in.created_at = in.updated_at = out.created_at;
    in.status = out.status;
    out.transfer_account_id = account_ids_[to];
    in.transfer_account_id = account_ids_[from];
    out.transfer_pair_id = in.transfer_pair_id = pair;
    out.category_id = in.category_id = std::string("cat_expense_transfer");
    rows_.push_back(std::move(out));
    rows_.push_back(std::move(in));
  }

  void make_transfers() {
    // The household's standing moves, month by month.
    for (Date d = day(2020, 1, 2); d <= kLastDay; d = *d.add_months(1)) {
      transfer(kChecking, kSavings, 50000, d, std::nullopt);
      transfer(kChecking, kVisa, rng_.between(60000, 240000), *d.add_days(14), "Card payment");
      transfer(kJoint, kMastercard, rng_.between(30000, 160000), *d.add_days(17), "Card payment");
      transfer(kChecking, kBrokerage, 40000, *d.add_days(4), "Monthly investing");
      transfer(kChecking, kLoan, 42000, *d.add_days(3), std::nullopt);
      transfer(kChecking, kJoint, 90000, *d.add_days(1), "Household share");
    }
    const std::vector<std::pair<Acct, Acct>> odd = {
        {kChecking, kCash},      {kJoint, kCash},      {kSavings, kChecking},
        {kChecking, kTravel},    {kTravel, kChecking}, {kEmergency, kJoint},
        {kChecking, kEmergency}, {kJoint, kSavings},   {kBrokerage, kSavings}};
    // Two of the eight entries are empty, so a quarter of these transfers have no description. The
    // text is picked without regard to the accounts, so the two need not match in meaning.
    const std::vector<std::optional<std::string>> why = {
        std::nullopt, std::nullopt,     "ATM withdrawal", "Vacation",
        "Top up",     "Birthday money", "Rainy day",      "Back to checking"};
    // The limit counts the recurring rows already collected as well, so this fills up to 8000 rows
    // in total, not 8000 transfers. Each pass adds two rows, so an odd count before it ends at
    // 8001.
    while (rows_.size() < 8000) {
      const auto& [from, to] = odd[rng_.below(odd.size())];
      transfer(from, to, rng_.between(2000, 150000), random_day(), rng_.pick(why));
    }
  }

  // Builds 1600 receipts of two or three parts each. The parent carries the total and no category
  // of its own; the parts carry the categories. Parents go to rows_ but parts to split_parts_, and
  // make_purchases relies on that separation when it works out how many rows are left to make.
  void make_splits() {
    // Big-box receipts split between categories.
    const std::vector<const char*> stores = {"COSTCO WHSE #0481", "TARGET 00012345",
                                             "WAL-MART #2231", "AMAZON.COM*M47TQ2 AMZN.COM/BILL",
                                             "FRED-MEYER #0109"};
    // Matched to stores by position, since one draw picks from both; the two lists have to keep
    // the same length and order.
    const std::vector<const char*> payees = {"Costco", "Target", "Walmart", "Amazon", "Fred Meyer"};
    const std::vector<const char*> parts = {"cat_expense_groceries",
                                            "cat_expense_shopping",
                                            "Household Supplies",
                                            "Pharmacy",
                                            "Baby Supplies",
                                            "Electronics",
                                            "Clothing"};
    for (int i = 0; i < 1600; ++i) {
      const size_t store = rng_.below(stores.size());
      // The bound 4 is the number of accounts listed and has to change together with the list.
      const Acct account = std::array{kChecking, kVisa, kMastercard, kJoint}[rng_.below(4)];
      const Date d = random_day();
      const int n = static_cast<int>(rng_.between(2, 3));
      std::vector<int64_t> amounts;
      int64_t total = 0;
      // emplace_back returns the new element, so each amount is stored and added in one step. The
      // parent's total is thus exactly the sum of its parts: 1250 and 3000 cents give a receipt of
      // 4250.
      for (int k = 0; k < n; ++k) total += amounts.emplace_back(rng_.between(800, 12000));
      Transaction parent = row(account, TransactionType::Expense, total, d,
                               std::string(stores[store]) + " " + rng_.pick(kPlaces));
      parent.is_split = true;
      parent.payee = payees[store];
      // Keep the parts after the parent on the same day.
      parent.created_at = parent.updated_at = at(d, rng_.between(6 * 3600, 20 * 3600));
      // Part k is created k + 1 seconds after the parent. The parent's time stops at 20:00, so the
      // last part is at most 20:00:03, still on the same date, and sorting by time puts the parts
      // after the parent they refer to.
      for (int k = 0; k < n; ++k) {
        Transaction part = row(account, TransactionType::Expense, amounts[k], d,
                               std::string(payees[store]) + " split " + std::to_string(k + 1) +
                                   " of " + std::to_string(n));
        part.parent_transaction_id = parent.id;
        part.payee = parent.payee;
        // A receipt has one status as a whole, so the status drawn for the part is replaced by the
        // parent's.
        part.status = parent.status;
        // Each part is picked independently, so two parts of one receipt can fall into the same
        // category.
        part.category_id = category(rng_.pick(parts));
        part.created_at = part.updated_at =
            Timestamp(parent.created_at.time_point() + std::chrono::seconds(k + 1));
        split_parts_.push_back(std::move(part));
      }
      rows_.push_back(std::move(parent));
    }
  }

  const Merchant& weighted_merchant() {
    // The running totals are built on the first call and kept. The weights 40, 18 and 8 of the
    // first three rows become 40, 58 and 66, and the last total is the sum of all weights.
    if (weights_.empty()) {
      int sum = 0;
      for (const auto& m : kMerchants) weights_.push_back(sum += m.weight);
    }
    const int x = static_cast<int>(rng_.below(static_cast<size_t>(weights_.back())));
    // Finds the first running total greater than x. A draw of 0 to 39 gives the first merchant and
    // 40 to 57 the second, so each row gets as many values as its weight. x stays below the last
    // total, so the search cannot run off the end.
    return kMerchants[std::upper_bound(weights_.begin(), weights_.end(), x) - weights_.begin()];
  }

  void make_purchases() {
    // The split parts are not in rows_ yet, so they are taken off the goal here. The subtraction
    // is unsigned; it relies on generate_budget having refused sizes too small to hold the 3200 to
    // 4800 parts.
    const size_t wanted = transactions_ - split_parts_.size();
    while (rows_.size() < wanted) {
      const size_t r = rng_.below(100);
      // The limits are running sums of percentages: 35 for checking, 15 for joint, 25 and 20 for
      // the two cards, and the last 5 for cash.
      const Acct account = r < 35   ? kChecking
                           : r < 50 ? kJoint
                           : r < 75 ? kVisa
                           : r < 95 ? kMastercard
                                    : kCash;
      const Date d = random_day();
      if (rng_.chance(3)) {
        // Odd incomes: freelance work, refunds, cashback.
        static const std::vector<std::pair<const char*, const char*>> income = {
            {"UPWORK ESCROW INC PAYOUT", "cat_income_freelance"},
            {"ETSY PAYOUT DEPOSIT", "cat_income_freelance"},
            {"MOBILE DEPOSIT CHECK {n}", "cat_income_other"},
            {"CASHBACK BONUS REDEMPTION", "Cashback Rewards"},
            {"IRS TREAS 310 TAX REF", "Tax Refund"},
            {"REFUND AMAZON.COM", "cat_expense_shopping"}};
        const auto& [text, cat] = income[rng_.below(income.size())];
        std::string desc = text;
        if (auto at = desc.find("{n}"); at != std::string::npos)
          desc.replace(at, 3, std::to_string(rng_.between(1000, 9999)));
        // Income does not go into the cash wallet; a draw of cash is moved to checking instead.
        Transaction t = row(account == kCash ? kChecking : account, TransactionType::Income,
                            rng_.between(1500, 250000), d, desc);
        if (rng_.chance(80)) t.category_id = category(cat);
        rows_.push_back(std::move(t));
        // Skips the purchase below, so one pass of the loop adds exactly one row whichever kind it
        // is and the loop stops precisely at the wanted number.
        continue;
      }
      const Merchant& m = weighted_merchant();
      Transaction t = row(account, TransactionType::Expense, rng_.between(m.min_cents, m.max_cents),
                          d, statement_text(m));
      // Payee, category, notes and import id are drawn independently, so rows appear in every
      // combination. About half lack a payee and a quarter lack a category.
      if (rng_.chance(50)) t.payee = m.payee;
      if (rng_.chance(75)) t.category_id = category(m.category);
      if (rng_.chance(5)) t.notes = rng_.pick(kNotes);
      // Cash rows have no bank import behind them, and the test comes first so that they use up no
      // draw. With 24 hex digits, two rows sharing an import id is practically ruled out.
      if (account != kCash && rng_.chance(65)) t.imported_id = "ofx-" + rng_.hex(24);
      rows_.push_back(std::move(t));
    }
  }

  void store_transactions() {
    // Chronological insertion, like a history that grew day by day; a split
    // parent goes in before its parts (which are created a second later).
    rows_.insert(rows_.end(), std::make_move_iterator(split_parts_.begin()),
                 std::make_move_iterator(split_parts_.end()));
    // The elements have been moved from and hold nothing useful, so they are dropped here.
    split_parts_.clear();
    // rows_ now holds parents, parts and everything else. The check fails if the earlier steps
    // alone collected more than the requested number, since make_purchases can add rows but not
    // remove any.
    if (rows_.size() != transactions_) throw std::logic_error("wrong transaction count");
    // Sorts by date, then by creation time. The sort must be stable: the two rows of a transfer
    // tie on both keys and should keep the order in which they were added.
    std::stable_sort(rows_.begin(), rows_.end(), [](const Transaction& a, const Transaction& b) {
      if (a.date != b.date) return a.date < b.date;
      return a.created_at < b.created_at;
    });
    for (const auto& t : rows_) repo::create_transaction(c_, t);
    rows_.clear();
  }

  // Comes after the transactions so that each item is still running while its payments are stored.
  // The reasons are handed out in turn by position, without a draw, and one of the four is empty
  // to include a cancellation without a reason.
  void cancel_stopped_recurring() {
    static const std::vector<std::optional<std::string>> reasons = {
        "Too expensive", std::nullopt, "Switched to another service", "Not using it"};
    for (size_t i = 0; i < stopped_.size(); ++i)
      repo::cancel_recurring(c_, stopped_[i], reasons[i % reasons.size()]);
  }

  database::Connection& c_;
  Rng& rng_;
  // The final number of stored transactions, split parts included; store_transactions insists on
  // it exactly.
  const size_t transactions_;
  std::vector<std::string> account_ids_;
  // Maps a user category's name to its id. std::less<> allows a lookup by const char pointer
  // without building a string for each call.
  std::map<std::string, std::string, std::less<>> user_category_ids_;
  // Everything collected so far except split parts. Its size steers make_transfers and
  // make_purchases, so a step that adds rows affects how many the later ones make.
  std::vector<Transaction> rows_;
  std::vector<Transaction> split_parts_;
  std::vector<std::string> stopped_;
  // Running totals of the merchant weights, empty until weighted_merchant is first called.
  std::vector<int> weights_;
};

// The usual size keeps the stamp it always had, so its cached builds stay good.
std::string stamp_of(size_t transactions) {
  // Other sizes get their number appended, as in "... transactions 200000", so a folder built at
  // one size is not taken for another.
  if (transactions == static_cast<size_t>(kGeneratedTransactions)) return kStamp;
  return std::string(kStamp) + " transactions " + std::to_string(transactions);
}

// If the stamp file is missing, the line stays empty and matches no stamp, so a missing folder
// needs no test of its own. An old stamp has the same effect: the budget is built again.
bool is_complete(const fs::path& folder, size_t transactions) {
  std::ifstream in(folder / kStampFile);
  std::string stamp;
  std::getline(in, stamp);
  return stamp == stamp_of(transactions) && fs::exists(folder / kDatabaseFile);
}

GeneratedBudget describe(const fs::path& folder) {
  return GeneratedBudget{folder / kDatabaseFile, kFirstDay, kLastDay};
}

}  // namespace

// The folder named in the environment wins, and an empty variable counts as unset. Otherwise it is
// placed next to the running program, so the cache does not depend on the directory the benchmark
// is started from.
fs::path default_budget_folder() {
  if (const char* env = std::getenv("VK_BENCH_BUDGET_DIR"); env != nullptr && *env != '\0')
    return fs::absolute(env);
  // With the error code, read_symlink reports a failure instead of throwing. Where /proc is not
  // available, the current directory is used as the base.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path() / "bench-budget";
  return fs::absolute("bench-budget");
}

fs::path default_budget_folder(size_t transactions) {
  const fs::path usual = default_budget_folder();
  if (transactions == static_cast<size_t>(kGeneratedTransactions)) return usual;
  // The number is appended to the folder's name and not added as a subfolder, so budgets of
  // different sizes lie side by side and rebuilding one does not delete another.
  return usual.string() + "-" + std::to_string(transactions);
}

void generate_budget(const fs::path& database_file, size_t transactions) {
  // The transfers, splits and recurring occurrences come first and are the
  // same at every size; purchases fill the rest.
  if (transactions < static_cast<size_t>(kGeneratedTransactions))
    throw std::invalid_argument("the benchmark budget holds at least 100,000 transactions");
  // Opening an existing database would add a second set of records to the first, so a file that is
  // already there is refused rather than extended or overwritten.
  if (fs::exists(database_file))
    throw std::runtime_error("the benchmark budget needs a new file: " + database_file.string());
  // Ids come from a generator with a different seed from the content. A change in how many ids are
  // made, or in their length, then leaves amounts, dates and texts as they were.
  Rng ids(kSeed ^ 0x9e3779b97f4a7c15ULL);
  Rng rng(kSeed);
  // Must come before the database is opened and stay until it is closed. As locals are destroyed
  // in reverse order, db goes first, then the normal clock and id source return, and last the
  // generators.
  DeterministicWorld world(ids);
  database::Database db(fs::absolute(database_file));
  db.with_connection([&](database::Connection& c) { Builder(c, rng, transactions).build(); });
}

// Returns at once when the stamp matches. Otherwise it builds in a separate folder and swaps that
// in at the end, so an exception during generation leaves the existing folder as it was and a
// half-built budget does not appear under the final name.
GeneratedBudget ensure_generated_budget(const fs::path& folder, size_t transactions) {
  if (is_complete(folder, transactions)) return describe(folder);
  // The process id keeps two programs that build at the same time out of each other's files. The
  // folder is a sibling of the final one because a rename works only within one file system.
  const fs::path partial = folder.string() + ".partial-" + std::to_string(::getpid());
  // Clears what an interrupted run with the same process id may have left; generate_budget would
  // otherwise refuse the existing database file.
  fs::remove_all(partial);
  fs::create_directories(partial);
  generate_budget(partial / kDatabaseFile, transactions);
  {
    // The stamp is written after the database has been generated and closed, which is what lets it
    // vouch for the budget. The block closes the stream, and so writes out its buffer, before the
    // folder is renamed.
    std::ofstream out(partial / kStampFile);
    out << stamp_of(transactions) << '\n';
    if (!out) throw std::runtime_error("cannot write " + (partial / kStampFile).string());
  }
  // A rename cannot replace a folder that still has files in it, so the outdated one has to go
  // first.
  fs::remove_all(folder);
  fs::rename(partial, folder);
  return describe(folder);
}

// Gives the caller a database it may change without spoiling the cached one. Building happens here
// if the cache is not there yet, so the first call can take much longer than later ones.
GeneratedBudget copy_generated_budget(const fs::path& to_folder) {
  const GeneratedBudget cached = ensure_generated_budget();
  fs::create_directories(to_folder);
  const fs::path target = to_folder / kDatabaseFile;
  // The database file must go because copy_file refuses to overwrite. The log files must go
  // because SQLite would otherwise take a log left from an earlier run as belonging to the new
  // copy. Removing a file that does not exist is not an error.
  for (const char* extra : {"", "-wal", "-shm"}) fs::remove(target.string() + extra);
  // Closing the generator's handle checkpointed the log; copy a log that
  // is still there too, so the copy holds everything.
  fs::copy_file(cached.database, target);
  // The -shm file is not copied, since it is only an index of the log and SQLite rebuilds it when
  // the database is opened.
  if (fs::exists(cached.database.string() + "-wal"))
    fs::copy_file(cached.database.string() + "-wal", target.string() + "-wal");
  return GeneratedBudget{target, cached.first_day, cached.last_day};
}

}  // namespace vk::bench
