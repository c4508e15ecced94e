// The packed table's text tables. The texts are numbered through
// open-addressed tables, each column first looking among the texts it met
// last: with a node-based map the writing took about twice as long. The
// texts JSON must escape go into a second string, so that the long one holds
// none: WebKit's parser reads a string character by character from its first
// escape on (110–200 ms for the 10.3 MB string with 5,033 escapes, 1–2 ms
// without).
#include "models/packed_texts.h"

namespace vk::models::listing {

void NumberSlots::grow() {
  std::vector<uint64_t> old = std::move(slots_);
  resize(old.size() * 2);
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = (slot >> 32) & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

void ColumnTexts::grow() {
  const size_t size = std::max<size_t>(64, slots_.size() * 2);
  slots_.assign(size, 0);
  mask_ = size - 1;
  for (uint32_t n = 1; n <= entries_.size(); ++n) {
    size_t i = entries_[n - 1].hash & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = n;
  }
}

CodeString::CodeString(size_t count, uint64_t largest) {
  while (width_ < 10 && (largest >> (6 * width_)) != 0) ++width_;
  text_.resize(3 + count * static_cast<size_t>(width_));
  at_ = text_.data();
  *at_++ = '"';
  *at_++ = kCodeDigits[static_cast<size_t>(width_)];
}

std::string code_string(const std::vector<uint64_t>& numbers) {
  CodeString codes(numbers.size(), numbers.empty() ? 0 : *std::ranges::max_element(numbers));
  for (uint64_t n : numbers) codes.add(n);
  return codes.take();
}

Escaper::Escaper()
    : serializer_(nlohmann::detail::output_adapter<char>(scratch_), ' ',
                  OrderedJson::error_handler_t::replace) {}

size_t Escaper::append(std::string_view s, std::string& to) {
  scratch_.clear();
  serializer_.dump(OrderedJson(std::string(s)), false, true, 0);
  const std::string_view body(scratch_.data() + 1, scratch_.size() - 2);
  to.append(body);
  // Every escape stands for one code unit (a character outside the BMP
  // is written as two \u escapes).
  size_t units = 0;
  for (size_t i = 0; i < body.size(); ++i, ++units)
    if (body[i] == '\\') i += body[i + 1] == 'u' ? 5 : 1;
  return units;
}

void TextTable::take_into(TablePieces& pieces) {
  pieces.kept = std::move(all_);
  pieces.texts.push_back(pieces.kept);
  pieces.lengths = code_string(lengths_);
  pieces.escaped = std::move(escaped_);
  pieces.escaped_numbers = code_string(escaped_numbers_);
}

void TextTable::add(std::string_view s) {
  views_.push_back(s);
  const uint64_t number = views_.size();
  if (stands_as_is(s)) {
    all_.append(s);
    lengths_.push_back(s.size());
  } else {
    lengths_.push_back(escaper_.append(s, escaped_));
    escaped_numbers_.push_back(number);
  }
}

}  // namespace vk::models::listing
