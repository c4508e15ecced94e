// The joined side's reading of a listing straight into records, against the
// road it replaced (the wire's reader into a tree, then the record codec):
// where it gives records, the tree road gives the same ones (compared as
// their written text); where the tree road refuses, it gives none. Anything
// escaping either reader other than a decoding fault is a fault too. Read in
// stretches into the window's form, it gives nothing the one-piece reading
// refuses, and what it gives is the form of the one-piece reading's records.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/transaction_list.h"
#include "net/json_reader.h"
#include "net/listing_reader.h"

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
  if (read && vk::models::written_packed(parted.take()) !=
                  vk::models::written_packed(vk::models::written_transactions(
                      *direct, vk::models::KeyOrder::Sorted, vk::models::WrittenForms::Packed)))
    std::abort();
  return 0;
}
