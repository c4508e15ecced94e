// ListingStream: a host's plain text of a transaction listing read into the
// window's packed form while it is still arriving. The joined computer had
// waited for the whole text (55 MB for 100,000 rows, a third of a second
// and more on the wire), held it whole, and only then read it on several
// threads into the form, which it held beside the text: its first page
// waited for the two one after the other, and its peak was the text, the
// blocks it came in and the form.
//
// Here the text is cut, as it comes, into stretches of about kStretch bytes
// between two records, and each stretch is read on a task thread (at most
// `threads` at once) while the next arrives, then freed. When the reading
// falls behind, the next bytes are not taken from the connection until a
// stretch is read (the host waits for its socket), so at most `threads` + 1
// stretches wait or are being read: what is held is those stretches and
// the columns of what was read, and the form is ready about a stretch's
// reading after the last byte.
//
// It reads what read_transactions (listing_reader.h) reads, into the same
// form, and tells apart the two ways it can fail, as the whole text's
// reading did: a text that is not valid UTF-8 (every stretch and the end
// are checked, since a cut falls between ASCII characters) and one that
// does not read as a listing (another shape, white space, a record the
// table refuses, a stretch cut where a text held "},{\""). Its caller asks
// again for the latter and reads it the old way, which also words it.
//
// A sink for read_message (frame.h): the frame reader keeps its limits,
// checks and deadlines. Its caller feeds it on one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/mutex.h"
#include "base/task_threads.h"
#include "models/transaction_list.h"
#include "net/frame.h"

namespace vk::net {

class ListingStream final : public MessageSink {
 public:
  // A stretch is cut once this much has arrived (and is at least half of
  // it): small enough that the last one's reading adds little after the
  // last byte, large enough that a listing of a real budget is a few dozen.
  static constexpr size_t kStretch = size_t{4} << 20;

  // Stretches are counted against kMaxPieced, the most a message holds (a
  // longer text is read from its last stretch on at its end). `stretch` is
  // for tests, which cut short texts.
  explicit ListingStream(size_t threads, size_t stretch = kStretch);
  // Waits for the stretches being read.
  ~ListingStream() override;
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // The text from its opening bracket on, as it arrives.
  char* room(size_t wanted, size_t& given) override;
  void filled(size_t n) override;

  enum class Outcome { Listing, NotText, NotListing };
  // The text has all arrived: the listing, then `after` (which must end
  // it). Waits for every stretch.
  Outcome finish(std::string_view after);
  // The window's packed form, after finish gave Listing.
  models::OrderedJson take();
  // Whether the text read was this one's (it was given bytes).
  bool was_given() const { return given_; }

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t size = 0, used = 0;
  };
  void cut();
  // Reads text (valid UTF-8 and records) into the writer's part.
  void read_now(std::string_view text, size_t part);
  // Reads held's bytes [from, to) on a task thread, once fewer than
  // most_waiting_ stretches wait.
  void read(std::shared_ptr<const Buffer> held, size_t from, size_t to, size_t part);
  // The last stretch: pending_'s records [from, to).
  void read_last(size_t from, size_t to);

  const size_t stretch_;
  const size_t threads_;
  const size_t most_parts_;
  const size_t most_waiting_;
  std::unique_ptr<models::PackedTransactionsWriter> writer_;
  Buffer pending_;
  bool given_ = false;
  bool first_ = true;    // pending_ still holds the opening bracket
  size_t scanned_ = 0;   // of pending_, searched for a cut
  size_t boundary_ = 0;  // the last "},{\"" found there, or 0
  size_t parts_ = 0;     // stretches handed out
  base::Mutex mu_;
  base::CondVar read_one_;
  size_t waiting_ VK_GUARDED_BY(mu_) = 0;  // stretches handed out, not yet read
  std::atomic<bool> not_text_{false};
  std::atomic<bool> not_listing_{false};
  // Last: its destructor waits for the stretches, which use the above.
  std::unique_ptr<base::TaskLane> lane_;
};

}  // namespace vk::net
