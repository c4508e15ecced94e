/*
 * Stores imported rows compactly: one malloc'd array of fixed-size row records, and one block
 * holding the rows' texts end to end. Appending copies a row's texts to the end of that block and
 * records where they start and how long each is. Reading walks those lengths to rebuild views into
 * the block, so a view lasts only while the block is neither moved nor freed. Rows pass between
 * this form and owning RawTransaction values through RawRowView, which borrows its texts. Equality
 * and printing work on the same views.
 */
#include "services/importer/raw_transaction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

#include "services/importer/import_error.h"

namespace vk::services::importer {

const models::FieldTable<RawTransaction>& RawTransaction::fields() {
  using models::field;
  using R = RawTransaction;
  // Built once, on the first call. reader_error has no entry here, so code that goes by this table
  // does not see it.
  static const models::FieldTable<R> s("RawTransaction", {
                                                             field("date", &R::date),
                                                             field("description", &R::description),
                                                             field("amount", &R::amount),
                                                             field("debit", &R::debit),
                                                             field("credit", &R::credit),
                                                             field("category", &R::category),
                                                         });
  return s;
}

// Call this once the count is final: it appends one summary row for the records beyond the cap, so
// a count of kMaxLeftOutRows + 3 reports 3. At or below the cap nothing is added.
void LeftOutRows::finish(RawRows& rows) const {
  if (count_ <= kMaxLeftOutRows) return;
  const std::string error = ImportError::more_left_out(count_ - kMaxLeftOutRows);
  RawRowView row;
  // The row only borrows the local string; push_back copies its bytes before the string is
  // destroyed.
  row.reader_error = error;
  rows.push_back(row);
}

namespace {

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}
std::optional<std::string> own(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// realloc, or std::bad_alloc as operator new would throw.
void* resize_block(void* block, size_t bytes) {
  // On failure realloc leaves the old block intact, and the callers assign only after this
  // returns, so the container still owns valid memory when the exception leaves. The size must not
  // be zero; the callers ask for at least 16 rows or 256 bytes.
  void* grown = std::realloc(block, bytes);
  if (!grown) throw std::bad_alloc();
  return grown;
}

}  // namespace

// Borrows every text, so the transaction must outlive the view and stay unchanged.
RawRowView::RawRowView(const RawTransaction& row)
    : date(row.date),
      description(row.description),
      amount(row.amount),
      debit(view_of(row.debit)),
      credit(view_of(row.credit)),
      category(view_of(row.category)),
      reader_error(view_of(row.reader_error)) {}

RawTransaction RawRowView::owned() const {
  RawTransaction row;
  row.date = date;
  row.description = description;
  row.amount = amount;
  row.debit = own(debit);
  row.credit = own(credit);
  row.category = own(category);
  row.reader_error = own(reader_error);
  return row;
}

RawRows::RawRows(const RawRows& other) {
  reserve(other.size_, other.text_size_);
  // The guards keep memcpy from being given the null blocks of an empty container.
  if (other.size_) std::memcpy(rows_, other.rows_, other.size_ * sizeof(Row));
  if (other.text_size_) std::memcpy(text_, other.text_, other.text_size_);
  size_ = other.size_;
  text_size_ = other.text_size_;
  place_word_ = other.place_word_;
}

// Leaves the source empty, with null blocks and zero capacities, so it can be destroyed or filled
// again.
RawRows::RawRows(RawRows&& other) noexcept
    : rows_(std::exchange(other.rows_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      row_capacity_(std::exchange(other.row_capacity_, 0)),
      text_(std::exchange(other.text_, nullptr)),
      text_size_(std::exchange(other.text_size_, 0)),
      text_capacity_(std::exchange(other.text_capacity_, 0)),
      place_word_(other.place_word_) {}

// Taking the argument by value serves both copy and move. The old blocks leave with it and are
// freed by its destructor, and self-assignment needs no test.
RawRows& RawRows::operator=(RawRows other) noexcept {
  std::swap(rows_, other.rows_);
  std::swap(size_, other.size_);
  std::swap(row_capacity_, other.row_capacity_);
  std::swap(text_, other.text_);
  std::swap(text_size_, other.text_size_);
  std::swap(text_capacity_, other.text_capacity_);
  std::swap(place_word_, other.place_word_);
  return *this;
}

RawRows::~RawRows() {
  std::free(rows_);
  std::free(text_);
}

RawRows::RawRows(const std::vector<RawTransaction>& rows) {
  for (const auto& row : rows) push_back(row);
}

void RawRows::grow_rows(size_t at_least) {
  // Growing by half keeps repeated appends cheap: a full array of 16 rows goes to 24, then 36. A
  // larger request is met exactly.
  size_t capacity = std::max({at_least, row_capacity_ + row_capacity_ / 2, size_t(16)});
  rows_ = static_cast<Row*>(resize_block(rows_, capacity * sizeof(Row)));
  row_capacity_ = capacity;
}

void RawRows::grow_text(size_t at_least) {
  size_t capacity = std::max({at_least, text_capacity_ + text_capacity_ / 2, size_t(256)});
  text_ = static_cast<char*>(resize_block(text_, capacity));
  text_capacity_ = capacity;
}

void RawRows::reserve(size_t rows, size_t text_bytes) {
  if (rows > row_capacity_) grow_rows(rows);
  if (text_bytes > text_capacity_) grow_text(text_bytes);
}

std::string RawRows::place_text(size_t i) const {
  // Place 0 means that the row has no known place.
  const uint32_t at = rows_[i].place;
  return at == 0 ? std::string() : std::string(place_word_) + " " + std::to_string(at);
}

void RawRows::push_back(const RawRowView& row, uint32_t place) {
  auto size_of = [](const std::optional<std::string_view>& t) { return t ? t->size() : 0; };
  const size_t bytes = row.date.size() + row.description.size() + row.amount.size() +
                       size_of(row.debit) + size_of(row.credit) + size_of(row.category) +
                       size_of(row.reader_error);
  // Both blocks grow before anything is written, so a failed allocation leaves the rows as they
  // were. Growth may move the text block, so the row passed in must not view this container's own
  // text.
  if (size_ == row_capacity_) grow_rows(size_ + 1);
  if (text_size_ + bytes > text_capacity_) grow_text(text_size_ + bytes);
  Row& r = rows_[size_];
  r.start = text_size_;
  r.place = place;
  char* out = text_ + text_size_;
  // A text is a part of a statement file, which is capped far below 4 GiB.
  auto put = [&out](std::string_view t) {
    if (!t.empty()) std::memcpy(out, t.data(), t.size());
    out += t.size();
    return static_cast<uint32_t>(t.size());
  };
  auto put_option = [&put](const std::optional<std::string_view>& t) {
    return t ? put(*t) : kAbsent;
  };
  // The order of the sizes is the order of the texts in the block, and operator[] must read them
  // alike. Texts of 10, 6 and 5 bytes with a category of 4 give 10, 6, 5, absent, absent, 4,
  // absent, and the category starts 21 bytes in.
  r.sizes[0] = put(row.date);
  r.sizes[1] = put(row.description);
  r.sizes[2] = put(row.amount);
  r.sizes[3] = put_option(row.debit);
  r.sizes[4] = put_option(row.credit);
  r.sizes[5] = put_option(row.category);
  r.sizes[6] = put_option(row.reader_error);
  text_size_ += bytes;
  ++size_;
}

// The index is not checked. kAbsent takes no bytes and stays nullopt, while a size of 0 gives a
// present but empty text.
RawRowView RawRows::operator[](size_t i) const {
  const Row& r = rows_[i];
  std::optional<std::string_view> texts[kFields];
  const char* at = text_ ? text_ + r.start : nullptr;
  for (int f = 0; f < kFields; ++f) {
    if (r.sizes[f] == kAbsent) continue;
    texts[f] = std::string_view(at, r.sizes[f]);
    at += r.sizes[f];
  }
  RawRowView v;
  v.date = texts[0].value_or(std::string_view());
  v.description = texts[1].value_or(std::string_view());
  v.amount = texts[2].value_or(std::string_view());
  v.debit = texts[3];
  v.credit = texts[4];
  v.category = texts[5];
  v.reader_error = texts[6];
  return v;
}

void RawRows::truncate(size_t n) {
  if (n >= size_) return;
  size_ = n;
  // The first dropped row starts where the last kept one ends: with texts of 10, 20 and 5 bytes,
  // keeping two rows leaves 30. Capacity is kept for later rows.
  text_size_ = n ? static_cast<size_t>(rows_[n].start) : 0;
}

std::vector<RawTransaction> RawRows::to_vector() const {
  std::vector<RawTransaction> out;
  out.reserve(size_);
  for (size_t i = 0; i < size_; ++i) out.push_back((*this)[i].owned());
  return out;
}

// Compares texts only; places and the place word do not count.
bool operator==(const RawRows& a, const RawRows& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

bool operator==(const RawRows& a, const std::vector<RawTransaction>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == RawRowView(b[i]))) return false;
  return true;
}

namespace {
// Keeps an absent text (null) distinct from an empty one, which prints as a pair of quotes.
void print_text(std::ostream& out, const char* name, std::optional<std::string_view> text) {
  out << name << '=';
  if (text)
    out << '"' << *text << '"';
  else
    out << "null";
}
}  // namespace

void PrintTo(const RawTransaction& row, std::ostream* out) {
  const RawRowView v(row);
  *out << '{';
  print_text(*out, "date", v.date);
  print_text(*out << ", ", "description", v.description);
  print_text(*out << ", ", "amount", v.amount);
  print_text(*out << ", ", "debit", v.debit);
  print_text(*out << ", ", "credit", v.credit);
  print_text(*out << ", ", "category", v.category);
  print_text(*out << ", ", "reader_error", v.reader_error);
  *out << '}';
}

void PrintTo(const RawRows& rows, std::ostream* out) {
  *out << '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) *out << ", ";
    PrintTo(rows[i].owned(), out);
  }
  *out << ']';
}

}  // namespace vk::services::importer
