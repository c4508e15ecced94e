// The joined side's reading of a listing straight into records, against the
// road it replaced (the wire's reader into a tree, then the record codec):
// where it gives records, the tree road gives the same ones (compared as
// their written text); where the tree road refuses, it gives none. Anything
// escaping either reader other than a decoding fault is a fault too. Read in
// stretches into the window's form, it gives nothing the one-piece reading
// refuses, and what it gives is the form of the one-piece reading's records.
// Read as it arrives (in blocks of the input's choosing, cut into short
// stretches), it gives the same form or nothing, and tells a text that is
// not valid UTF-8 from one that does not read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "models/transaction_list.h"
#include "net/json_reader.h"
#include "net/listing_reader.h"
#include "net/listing_stream.h"

namespace {

using vk::models::Transaction;

std::string written(const std::vector<Transaction>& rows) {
  return std::string(vk::models::written_plain(vk::models::written_transactions(
      rows, vk::models::KeyOrder::Declared, vk::models::WrittenForms::Plain)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<Transaction>> direct = vk::net::read_transaction_listing(text);
  std::optional<std::vector<Transaction>> tree;
  try {
    tree = vk::models::decode<std::vector<Transaction>>(
        vk::models::to_sorted(vk::net::read_json(text).value));
  } catch (const vk::models::DecodeError&) {
  }
  if (direct && (!tree || written(*direct) != written(*tree))) std::abort();

  vk::models::PackedTransactionsWriter parted(vk::models::KeyOrder::Sorted, 3);
  const bool read = vk::net::read_transactions_in_parts(
      text, 3, 3, [&](size_t part, const Transaction& t) { parted.add(t, part); });
  if (read && !direct) std::abort();
  const auto packed_direct = [&] {
    return std::string(vk::models::written_packed(vk::models::written_transactions(
        *direct, vk::models::KeyOrder::Sorted, vk::models::WrittenForms::Packed)));
  };
  if (read && vk::models::written_packed(parted.take()) != packed_direct()) std::abort();

  // The first two bytes choose the blocks' and the stretches' lengths; the
  // text that follows arrives with an ok reply's end after it.
  if (size < 2) return 0;
  const size_t block = 1 + data[0] % 64, stretch = 8 + data[1] % 120;
  const std::string_view listing = text.substr(2);
  const std::string arriving = std::string(listing) + "}}";
  vk::net::ListingStream stream(2, stretch);
  for (size_t at = 0; at < arriving.size();) {
    size_t given = 0;
    char* room = stream.room(std::min(block, arriving.size() - at), given);
    std::memcpy(room, arriving.data() + at, given);
    stream.filled(given);
    at += given;
  }
  const auto outcome = stream.finish("}}");
  const bool text_ok = vk::base::is_valid_utf8(listing);
  if ((outcome == vk::net::ListingStream::Outcome::NotText) == text_ok) std::abort();
  if (outcome == vk::net::ListingStream::Outcome::Listing) {
    const std::optional<std::vector<Transaction>> whole =
        vk::net::read_transaction_listing(listing);
    if (!whole) std::abort();
    if (vk::models::written_packed(stream.take()) !=
        vk::models::written_packed(vk::models::written_transactions(
            *whole, vk::models::KeyOrder::Sorted, vk::models::WrittenForms::Packed)))
      std::abort();
  }
  return 0;
}
