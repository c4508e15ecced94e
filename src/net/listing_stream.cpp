#include "net/listing_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "base/utf8.h"
#include "net/listing_reader.h"

namespace vk::net {
namespace {

constexpr std::string_view kBetween = "},{\"";

// Room for a stretch and the end of the record that crosses its end.
size_t room_for(size_t stretch) { return stretch + std::min(stretch, size_t{64} << 10); }

// Stretches of at least half a stretch: the most a message can be cut into,
// and one more for its end (within a bound, for tests' short stretches).
size_t most_parts(size_t stretch) {
  return std::min<uint64_t>(2 * kMaxPieced / std::max<size_t>(stretch, 2) + 2, 256);
}

}  // namespace

ListingStream::ListingStream(size_t threads, size_t stretch)
    : writer_(std::make_unique<models::PackedTransactionsWriter>(models::KeyOrder::Sorted,
                                                                 most_parts(stretch))),
      stretch_(std::max<size_t>(stretch, 2 * kBetween.size())),
      most_parts_(most_parts(stretch)),
      most_waiting_(std::max<size_t>(threads, 1) + 1),
      lane_(std::make_unique<base::TaskLane>(std::max<size_t>(threads, 1))) {}

ListingStream::~ListingStream() { lane_.reset(); }

char* ListingStream::room(size_t wanted, size_t& given) {
  given_ = true;
  if (pending_.used == pending_.size) {
    // The first room, or a record longer than what is left of a stretch:
    // the room grows by doubling, within twice what arrived.
    const size_t size = std::max(room_for(stretch_), 2 * pending_.size);
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    if (pending_.used > 0) std::memcpy(bytes.get(), pending_.bytes.get(), pending_.used);
    pending_.bytes = std::move(bytes);
    pending_.size = size;
  }
  given = std::min(wanted, pending_.size - pending_.used);
  return pending_.bytes.get() + pending_.used;
}

void ListingStream::filled(size_t n) {
  pending_.used += n;
  if (pending_.used < stretch_ || parts_ + 1 >= most_parts_) return;
  // Only what arrived since the last search is searched (with the three
  // bytes before it, where a "},{\"" may have begun), so a record that
  // never ends costs one pass, not one per read.
  const size_t from = scanned_ >= kBetween.size() - 1 ? scanned_ - (kBetween.size() - 1) : 0;
  const std::string_view fresh(pending_.bytes.get() + from, pending_.used - from);
  if (const size_t hit = fresh.rfind(kBetween); hit != std::string_view::npos)
    boundary_ = from + hit;
  scanned_ = pending_.used;
  if (boundary_ + 1 >= stretch_ / 2) cut();
}

void ListingStream::cut() {
  Buffer stretch = std::move(pending_);
  const size_t carry_from = boundary_ + 2;  // the next record's brace
  const size_t carry = stretch.used - carry_from;
  pending_.size = std::max(room_for(stretch_), 2 * carry);
  pending_.bytes = std::make_unique_for_overwrite<char[]>(pending_.size);
  std::memcpy(pending_.bytes.get(), stretch.bytes.get() + carry_from, carry);
  pending_.used = carry;
  // The opening bracket is not read as a record (anything else there is no
  // listing, and is checked as text).
  const bool bracket = first_ && stretch.bytes[0] == '[';
  if (first_ && !bracket) not_listing_ = true;
  const size_t from = bracket ? 1 : 0;
  first_ = false;
  scanned_ = carry;
  const size_t to = boundary_ + 1;
  boundary_ = 0;
  read(std::move(stretch), from, to, parts_++);
}

void ListingStream::read(Buffer stretch, size_t from, size_t to, size_t part) {
  {
    base::MutexLock hold(mu_);
    read_one_.wait(hold, [&]() VK_REQUIRES(mu_) { return waiting_ < most_waiting_; });
    ++waiting_;
  }
  auto held = std::make_shared<Buffer>(std::move(stretch));
  auto task = [this, held, from, to, part]() mutable {
    try {
      const std::string_view text(held->bytes.get() + from, to - from);
      if (!base::is_valid_utf8(text)) {
        not_text_ = true;
      } else if (!not_listing_ &&
                 !read_transaction_records(
                     text, [&](const models::Transaction& t) { writer_->add(t, part); })) {
        not_listing_ = true;
      }
    } catch (const std::exception&) {
      not_listing_ = true;
    }
    held.reset();  // freed as soon as it is read
    base::MutexLock hold(mu_);
    --waiting_;
    read_one_.notify_all();
  };
  try {
    lane_->submit(task);
  } catch (const std::system_error&) {
    task();  // no thread to be had: read here, before the next bytes
  }
}

ListingStream::Outcome ListingStream::finish(std::string_view after) {
  const std::string_view text(pending_.bytes.get(), pending_.used);
  const bool bracket = first_ && !text.empty() && text[0] == '[';
  if (first_ && !bracket) not_listing_ = true;
  const size_t from = bracket ? 1 : 0;
  if (!base::is_valid_utf8(text.substr(from))) {
    not_text_ = true;
  } else if (text.size() < from + 1 + after.size() || !text.ends_with(after) ||
             text[text.size() - after.size() - 1] != ']') {
    not_listing_ = true;
  } else if (const std::string_view records =
                 text.substr(from, text.size() - after.size() - 1 - from);
             records.empty()) {
    // "[]": nothing was cut from a list of no records.
    if (!first_) not_listing_ = true;
  } else if (!not_listing_) {
    try {
      if (!read_transaction_records(records,
                                    [&](const models::Transaction& t) { writer_->add(t, parts_); }))
        not_listing_ = true;
    } catch (const std::exception&) {
      not_listing_ = true;
    }
  }
  lane_.reset();
  pending_ = Buffer{};
  if (not_text_) return Outcome::NotText;
  return not_listing_ ? Outcome::NotListing : Outcome::Listing;
}

models::OrderedJson ListingStream::take() { return writer_->take(); }

}  // namespace vk::net
