/*
 * Large replies are stored in a memo slot of the connection with the key and change stamp they
 * were made for. The slot holds three lists: finished replies, replies still being made, and keys
 * whose reply was made but had an unsuitable size. MakingAhead enters a key in the second list
 * and, when finished, removes it, files the result in one of the others and wakes whoever waits on
 * its future. ReadyKeeper owns one thread that waits for a quiet moment and then has each
 * registered read prepared.
 */
#include "boundary/kept_reads.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "base/process_tuning.h"
#include "base/service_thread.h"
#include "boundary/data_operations.h"
#include "boundary/local_boundary.h"

namespace vk::boundary {
namespace {

using database::Connection;
using models::Json;
using models::OrderedJson;

constexpr size_t kRepliesPerOperation = 2;
// 4 shifted left by 20 is 4 × 1,048,576 = 4,194,304 bytes; the upper limit works the same way.
constexpr size_t kSmallestKept = size_t{4} << 20;
// The window's listing of a million transactions is 169 MB of text: kept,
// it costs that much memory once; made again, 11 s of a core and a peak of
// 1.6 GiB at each open.
constexpr size_t kLargestKept = size_t{256} << 20;

// Owns copies of the operation name and arguments, since a KeptReadKey only refers to the
// caller's. The value is shared, so a reply already handed out survives its removal from the list.
struct KeptReply {
  std::string operation;
  Json args;
  models::WrittenForms forms;
  Connection::ChangeStamp stamp;
  std::shared_ptr<const OrderedJson> value;
};

struct BeingMade {
  std::string operation;
  Json args;
  models::WrittenForms forms;
  Connection::ChangeStamp stamp;
  ReplyBeingMade reply;
};

// A reply made ahead that was too small or too large to keep, and at which
// stamp: made ahead again only once something is written.
struct MadeNotKept {
  std::string operation;
  Json args;
  models::WrittenForms forms;
  Connection::ChangeStamp stamp;
};

struct KeptReplies {
  std::vector<KeptReply> replies;  // most recent first
  std::vector<BeingMade> being_made;
  std::vector<MadeNotKept> made_not_kept;
};

// Creates the lists on first use. The static cast is unchecked, so the memo name "kept replies"
// must never be used for another type. The lists have no lock of their own: callers hold the
// connection lock.
KeptReplies& kept_of(Connection& connection) {
  auto& slot = connection.memo("kept replies");
  if (!slot) slot = std::make_shared<KeptReplies>();
  return *std::static_pointer_cast<KeptReplies>(slot);
}

// Leaves the stamp out on purpose, as callers treat a stale match differently. The arguments, the
// costliest part to compare, come last.
template <class Entry>
bool same_key(const Entry& entry, const KeptReadKey& key) {
  return entry.operation == key.operation && entry.forms == key.forms && entry.args == key.args;
}

// The sum of both written texts, not the memory the value tree takes.
size_t text_bytes(const OrderedJson& value) {
  return models::written_plain(value).size() + models::written_packed(value).size();
}

// The thread behind keep_ready_when_quiet, kept in the application state.
class ReadyKeeper {
 public:
  ReadyKeeper() = default;
  ReadyKeeper(const ReadyKeeper&) = delete;
  ReadyKeeper& operator=(const ReadyKeeper&) = delete;
  // If start never ran there is no thread and activity_ is null, hence the early return. The loop
  // ends only when wait_for_quiet returns false, so the activity is stopped before the join.
  ~ReadyKeeper() {
    if (!thread_.joinable()) return;
    activity_->activity().stop();
    thread_.join();
  }

  void start(commands::AppState& state, const commands::Operation& op, Json args,
             models::WrittenForms forms, std::chrono::milliseconds quiet) {
    {
      base::MutexLock hold(mu_);
      // Operations are compared by address, which works because kept_operation returns references
      // into the one kOperations table.
      if (std::none_of(ready_.begin(), ready_.end(), [&](const Ready& r) {
            return r.op == &op && r.forms == forms && r.args == args;
          }))
        ready_.push_back({&op, std::move(args), forms});
    }
    // exchange gives false to the first caller alone, which goes on to start the thread; later
    // callers have added their entry above and leave.
    if (started_.exchange(true)) return;
    LocalBoundary& local = local_boundary(state);
    activity_ = local.shared_state;
    CallActivity* activity = &activity_->activity();
    thread_ = base::ServiceThread::start("vk-kept-reads", [this, &state, activity, quiet] {
      uint64_t seen = 0;
      while (activity->wait_for_quiet(seen, quiet)) {
        // Fetched anew each round, so a database opened or swapped since is picked up; with none
        // open the thread waits for the next rest.
        auto db = state.database();
        if (!db) continue;
        std::vector<Ready> ready;
        {
          base::MutexLock hold(mu_);
          // Copied so that mu_ is not held while replies are made, which can take long. A stop
          // during a round therefore takes effect from the next one.
          ready = ready_;
        }
        bool made = false;
        for (const Ready& r : ready) {
          try {
            // The call stands left of || so that it runs for each entry; the other way round, the
            // first reply made would short-circuit the rest.
            made = prepare_kept_read(*r.op, *db, r.args, r.forms) || made;
          } catch (...) {
            // Made ahead only: the call itself will make the reply and report.
          }
        }
        // What the pools kept of making the reply goes back to the system
        // (base/process_tuning.h); after a rest with nothing made they keep
        // theirs for the next long read.
        if (made) base::release_free_memory();
      }
    });
  }

  // Only the entry goes; the thread keeps running, even with an empty list, and a later start can
  // add to it.
  void stop(const commands::Operation& op, const Json& args, models::WrittenForms forms) {
    base::MutexLock hold(mu_);
    ready_.erase(std::remove_if(ready_.begin(), ready_.end(),
                                [&](const Ready& r) {
                                  return r.op == &op && r.forms == forms && r.args == args;
                                }),
                 ready_.end());
  }

 private:
  struct Ready {
    const commands::Operation* op;
    Json args;
    models::WrittenForms forms;
  };
  base::Mutex mu_;
  std::vector<Ready> ready_ VK_GUARDED_BY(mu_);
  std::atomic<bool> started_{false};
  std::shared_ptr<SharedState> activity_;  // held for its CallActivity
  base::ServiceThread thread_;
};

// An unknown name or an operation not marked kept is a programming error, hence logic_error. The
// end test comes first, so the end iterator is never dereferenced.
const commands::Operation& kept_operation(std::string_view operation) {
  const auto op =
      std::find_if(std::begin(commands::kOperations), std::end(commands::kOperations),
                   [&](const commands::Operation& o) { return o.row.name == operation; });
  if (op == std::end(commands::kOperations) || !op->row.kept)
    throw std::logic_error("keep_ready_when_quiet: no kept operation " + std::string(operation));
  return *op;
}

}  // namespace

// keep_reply leaves at most one entry per key, so the first match decides. A stale one yields null
// but stays until replaced, and a hit does not reorder the list: "recent" means recently kept, not
// recently used.
std::shared_ptr<const OrderedJson> kept_reply(Connection& connection, const KeptReadKey& key,
                                              const Connection::ChangeStamp& stamp) {
  for (const KeptReply& kept : kept_of(connection).replies)
    if (same_key(kept, key)) return kept.stamp == stamp ? kept.value : nullptr;
  return nullptr;
}

bool worth_keeping(const OrderedJson& value) {
  const size_t bytes = text_bytes(value);
  return bytes >= kSmallestKept && bytes <= kLargestKept;
}

void keep_reply(Connection& connection, const KeptReadKey& key,
                const Connection::ChangeStamp& stamp, std::shared_ptr<const OrderedJson> value) {
  auto& replies = kept_of(connection).replies;
  // The key's old entry goes even when the new value is null or of unsuitable size.
  replies.erase(std::remove_if(replies.begin(), replies.end(),
                               [&](const KeptReply& kept) { return same_key(kept, key); }),
                replies.end());
  if (!value || !worth_keeping(*value)) return;
  const auto of_operation = [&](const KeptReply& kept) { return kept.operation == key.operation; };
  // Counted after the key's own entry is gone, so replacing a reply never pushes out another. With
  // A (newest) and B kept for an operation, a new C removes B and leaves C, A.
  if (static_cast<size_t>(std::count_if(replies.begin(), replies.end(), of_operation)) >=
      kRepliesPerOperation) {
    const auto oldest = std::find_if(replies.rbegin(), replies.rend(), of_operation);
    // A reverse iterator's base() points one element past the one it denotes; stepping on once
    // first makes base() land on the found entry itself.
    replies.erase(std::next(oldest).base());
  }
  replies.insert(replies.begin(), KeptReply{std::string(key.operation), key.args, key.forms, stamp,
                                            std::move(value)});
}

// finish keeps one entry per key, so the first match settles it; a different stamp gives false and
// the reply may be made again.
bool made_ahead_not_kept(Connection& connection, const KeptReadKey& key,
                         const Connection::ChangeStamp& stamp) {
  for (const MadeNotKept& made : kept_of(connection).made_not_kept)
    if (same_key(made, key)) return made.stamp == stamp;
  return false;
}

// Here the stamp is part of the search, because the same key may be in the making at two stamps at
// once.
ReplyBeingMade reply_being_made(Connection& connection, const KeptReadKey& key,
                                const Connection::ChangeStamp& stamp) {
  for (const BeingMade& made : kept_of(connection).being_made)
    if (same_key(made, key) && made.stamp == stamp) return made.reply;
  return {};
}

// Copies the key, whose view and reference may not outlive the caller. A promise gives out its
// future only once, so it is shared for several waiters.
MakingAhead::MakingAhead(database::Database& db, Connection& connection, const KeptReadKey& key,
                         const Connection::ChangeStamp& stamp)
    : db_(db), operation_(key.operation), args_(key.args), forms_(key.forms), stamp_(stamp) {
  kept_of(connection)
      .being_made.push_back(
          BeingMade{operation_, args_, forms_, stamp_, promise_.get_future().share()});
}

MakingAhead::~MakingAhead() {
  if (finished_) return;
  try {
    finish(nullptr);
  } catch (...) {
    // The connection lock could not be had: whoever waits is told below.
  }
  // Without this, destroying the unset promise would make waiters get a broken_promise exception
  // instead of null.
  if (!finished_) promise_.set_value(nullptr);
}

void MakingAhead::finish(std::shared_ptr<const OrderedJson> value) {
  const KeptReadKey key{operation_, args_, forms_};
  db_.with_connection([&](Connection& c) {
    auto& being_made = kept_of(c).being_made;
    being_made.erase(std::remove_if(being_made.begin(), being_made.end(),
                                    [&](const BeingMade& made) {
                                      return same_key(made, key) && made.stamp == stamp_;
                                    }),
                     being_made.end());
    auto& not_kept = kept_of(c).made_not_kept;
    // Erased whatever its stamp, so the verdict on size is always the latest one.
    std::erase_if(not_kept, [&](const MadeNotKept& made) { return same_key(made, key); });
    if (value && !worth_keeping(*value))
      not_kept.push_back(MadeNotKept{operation_, args_, forms_, stamp_});
    // value is copied, not moved, because the promise below still needs it.
    keep_reply(c, key, stamp_, value);
  });
  finished_ = true;
  // Set after the connection lock is released, so a woken waiter does not at once run into it.
  // finished_ is set first, so the destructor will not set the promise twice.
  promise_.set_value(std::move(value));
}

// One ReadyKeeper belongs to each application state, which is why repeated calls share a thread.
void keep_ready_when_quiet(commands::AppState& state, std::string_view operation, Json args,
                           models::WrittenForms forms, std::chrono::milliseconds quiet) {
  state.layer_state<ReadyKeeper>().start(state, kept_operation(operation), std::move(args), forms,
                                         quiet);
}

void stop_keeping_ready(commands::AppState& state, std::string_view operation, const Json& args,
                        models::WrittenForms forms) {
  state.layer_state<ReadyKeeper>().stop(kept_operation(operation), args, forms);
}

}  // namespace vk::boundary
