// KeptListing: on a joined computer, the last reply of a kept operation (the
// listing of every transaction: tens of megabytes that cross the network and
// are read again on this side each time) kept with the host's news mark read
// just before it was asked for, and handed out again while the host's news
// says nothing has been written since.
//
// Before handing a kept reply out, it asks the host for the news since its
// mark (one small exchange). The reply is used again only when all of these
// hold, and is otherwise dropped and asked for anew:
//   - the same connection (Client::serial: one person, signed in once), the
//     same operation, the same argument value and the same written forms;
//   - the host's run is the same and every notice since the mark reached
//     this person and is an edit hold taken or freed or a maintenance sign:
//     a write, a change of people or access, a notice this person may not
//     read (which may be a write) or a ring that has moved past the mark
//     all count as a change;
//   - it was read less than kMaxAge ago: the host's own local commands
//     (a statement import there, say) write without a notice, and a joined
//     screen should not show what they replaced for longer than the
//     interface's own kept copies live.
// The mark is read before the listing, so a write between the two makes the
// kept reply stale, never the other way round.
//
// Measured on the generated 100,000-transaction budget (bench/
// sharing_bench.cpp, bench/joined_ledger.mjs): the window's form of the
// listing, kept here, is handed out in 3 ms, about the host window's own,
// and the joined Transactions screen opens again in 0.29-0.51 s beside the
// host window's 0.22-0.50 s. Its first open takes 0.77-0.97 s (1.9-2.3
// times the host window's in the same run) and the first after a write
// 0.71-0.88 s, against 1.3-1.45 s when the text was read whole before its
// form was written, and 2.7-3.1 s when the window packed a tree of it.
//
// What the window asks for is kept in the window's own form, written as the
// host writes its own window's, record by record as they are read straight
// from the host's plain text while it arrives (net/listing_stream.h), with
// no tree and no records kept and the text never held whole. A text that
// does not read as a listing that way is asked for again and read whole:
// one that does not read as a listing at all goes to the window as a tree,
// as the client reads any reply, and is kept as it came; its window's form
// is then tried on a task thread once it is asked for a second time. A
// plain reader's reply is kept as it came.
//
// Locks: its own mutex, held only to look the kept reply up and to replace
// it, never across an exchange or while a form is written. The caller
// serialises exchanges on the client (the router's client lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "boundary/mark.h"
#include "boundary/request.h"
#include "boundary/response.h"
#include "commands/app_state.h"
#include "models/record_codec.h"
#include "models/transaction.h"
#include "models/written_json.h"
#include "net/client.h"

namespace vk::net {

class KeptListing {
 public:
  static constexpr std::chrono::seconds kMaxAge{60};
  using Clock = std::chrono::steady_clock;

  // `now` is injectable for tests.
  explicit KeptListing(std::function<Clock::time_point()> now = Clock::now);

  // The host's reply to `request` through `client`, as Client::invoke
  // gives it and with its failures: from the kept reply when it is still
  // good, otherwise asked for (and kept when it is an ok reply of a kept
  // operation).
  boundary::Response invoke(client::Client& client, const boundary::Request& request,
                            models::WrittenForms forms);

  // Drops the kept reply.
  void clear();

 private:
  struct Kept {
    uint64_t session = 0;
    std::string command;
    models::Json args;
    models::WrittenForms forms = models::WrittenForms::Plain;
    boundary::Mark mark;
    Clock::time_point read_at;
    // The host's plain reply, or, when in_forms, the reply in `forms`.
    std::shared_ptr<const boundary::Response> reply;
    bool in_forms = false;
    bool writing = false;  // the window's form is being written
  };
  // Shared with the task that writes the window's form, which may end after
  // this object.
  struct Shelf {
    base::Mutex mu;
    std::shared_ptr<const Kept> kept VK_GUARDED_BY(mu);
  };

  static void write_window_form(std::shared_ptr<Shelf> shelf, std::shared_ptr<const Kept> kept);

  std::function<Clock::time_point()> now_;
  std::shared_ptr<Shelf> shelf_;
};

// The state's kept listing (made on first use, kept for the state's life).
KeptListing& kept_listing(commands::AppState& state);

}  // namespace vk::net
