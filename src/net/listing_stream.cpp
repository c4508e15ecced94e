#include "net/listing_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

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
    : stretch_(std::max<size_t>(stretch, 2 * kBetween.size())),
      threads_(std::max<size_t>(threads, 1)),
      most_parts_(most_parts(stretch_)),
      most_waiting_(threads_ + 1),
      writer_(std::make_unique<models::PackedTransactionsWriter>(models::KeyOrder::Sorted,
                                                                 most_parts_ + threads_)),
      lane_(std::make_unique<base::TaskLane>(threads_)) {}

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
  read(std::make_shared<const Buffer>(std::move(stretch)), from, to, parts_++);
}

void ListingStream::read_now(std::string_view text, size_t part) {
  try {
    if (!base::is_valid_utf8(text)) {
      not_text_ = true;
    } else if (!not_listing_ && !read_transaction_records(text, [&](const models::Transaction& t) {
                 writer_->add(t, part);
               })) {
      not_listing_ = true;
    }
  } catch (const std::exception&) {
    not_listing_ = true;
  }
}

void ListingStream::read(std::shared_ptr<const Buffer> held, size_t from, size_t to, size_t part) {
  {
    base::MutexLock hold(mu_);
    read_one_.wait(hold, [&]() VK_REQUIRES(mu_) { return waiting_ < most_waiting_; });
    ++waiting_;
  }
  auto task = [this, held, from, to, part]() mutable {
    read_now(std::string_view(held->bytes.get() + from, to - from), part);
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

void ListingStream::read_last(size_t from, size_t to) {
  // Shared out as the stretches before it were, so that the form is ready
  // about a share's reading after the last byte, not a stretch's: up to
  // `threads` shares of at least an eighth of a stretch, each but the first
  // from a record's brace after "},{"" (a place within a text fails to
  // read, as a cut stretch does).
  const std::string_view text(pending_.bytes.get(), to);
  const size_t shares =
      std::clamp<size_t>((to - from) / std::max<size_t>(stretch_ / 8, 1), 1, threads_);
  std::vector<size_t> starts{from};
  std::vector<size_t> ends;
  for (size_t i = 1; i < shares; ++i) {
    const size_t hit =
        text.find(kBetween, std::max(starts.back(), from + i * ((to - from) / shares)));
    if (hit == std::string_view::npos || hit + 1 >= to) break;
    ends.push_back(hit + 1);
    starts.push_back(hit + 2);
  }
  ends.push_back(to);
  auto held = std::make_shared<const Buffer>(std::move(pending_));
  for (size_t i = 1; i < starts.size(); ++i) read(held, starts[i], ends[i], parts_ + i);
  read_now(std::string_view(held->bytes.get() + starts[0], ends[0] - starts[0]), parts_);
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
    read_last(from, from + records.size());
  }
  lane_.reset();
  pending_ = Buffer{};
  if (not_text_) return Outcome::NotText;
  return not_listing_ ? Outcome::NotListing : Outcome::Listing;
}

models::OrderedJson ListingStream::take() { return writer_->take(); }

}  // namespace vk::net
