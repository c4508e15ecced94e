// Kept reads: the replies of the operations the table marks `kept` (the
// listing of every transaction: tens of megabytes of text, most of a second
// to make on a large budget) are kept beside the connection with the
// store's change stamp, and handed out again while nothing has been written.
//
// A kept reply is used only for the same operation, the same argument value
// and the same written forms (models::written_forms) as it was made for,
// and only while the connection's change stamp is the one it was made at:
// any write, committed or not, by this connection or another, makes it
// stale. It goes with the connection (a closed or reopened database keeps
// nothing). An operation keeps its two most recent replies of 4 to 256 MiB
// of text (the whole listing in the window's form and in the plain one,
// say; the window's is 169 MB at a million transactions); smaller ones take
// a few tens of milliseconds to make again.
//
// The window also has the whole listing made ahead (keep_ready_when_quiet):
// once the boundary has had no call running for a moment after one ended,
// a thread of its own makes the reply the window would ask for, unless one
// is kept and fresh. It reads on a read-only connection of its own, holding
// the connection lock only to take the stamp and start its read, so no
// call waits for it.
//
// On the generated budget the kept listing is handed out again in 0.86 ms,
// against 684 ms for a call that makes it and 379 ms made ahead on its own
// reader; with both, Transactions opens in 0.61–0.72 s from a click after
// the first screen (1.56–1.61 s before) and Payees paints in 0.68–0.71 s
// (1.26–1.67 s).
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "commands/app_state.h"
#include "database/database.h"
#include "database/sqlite.h"
#include "models/record_codec.h"
#include "models/written_json.h"

namespace vk::boundary {

struct KeptReadKey {
  std::string_view operation;
  const models::Json& args;
  models::WrittenForms forms;
};

// The kept reply for the key, made at `stamp`; null when there is none.
// Under the connection lock.
std::shared_ptr<const models::OrderedJson> kept_reply(
    database::Connection& connection, const KeptReadKey& key,
    const database::Connection::ChangeStamp& stamp);

// Whether a reply of this size is kept at all: 4 to 256 MiB of text.
bool worth_keeping(const models::OrderedJson& value);

// Keeps `value` as the key's reply made at `stamp`, in place of an older one
// of the same key, and drops the operation's least recent other reply when
// it has two. A value not worth_keeping is not kept (one under 4 MiB is
// quick to make again). Under the connection lock.
void keep_reply(database::Connection& connection, const KeptReadKey& key,
                const database::Connection::ChangeStamp& stamp,
                std::shared_ptr<const models::OrderedJson> value);

// Whether the key's reply was made ahead at `stamp` and not kept (too small
// or too large): making it ahead again before anything is written would
// only make the same reply again. Under the connection lock.
bool made_ahead_not_kept(database::Connection& connection, const KeptReadKey& key,
                         const database::Connection::ChangeStamp& stamp);

// A reply being made ahead of time (prepare_kept_read): null when it could
// not be made.
using ReplyBeingMade = std::shared_future<std::shared_ptr<const models::OrderedJson>>;

// The reply being made for the key at `stamp`, if one is (valid() false
// when none is): a call that finds one waits for it instead of making the
// same reply beside it. Under the connection lock.
ReplyBeingMade reply_being_made(database::Connection& connection, const KeptReadKey& key,
                                const database::Connection::ChangeStamp& stamp);

// Making one reply ahead of time. Begun under the connection lock, from
// when on reply_being_made finds it; finished, outside the lock, with the
// reply (kept as by keep_reply, and handed to whoever waits) or, when it is
// dropped unfinished, with none.
class MakingAhead {
 public:
  MakingAhead(database::Database& db, database::Connection& connection, const KeptReadKey& key,
              const database::Connection::ChangeStamp& stamp);
  ~MakingAhead();
  MakingAhead(const MakingAhead&) = delete;
  MakingAhead& operator=(const MakingAhead&) = delete;

  // Takes the connection lock.
  void finish(std::shared_ptr<const models::OrderedJson> value);

 private:
  database::Database& db_;
  std::string operation_;
  models::Json args_;
  models::WrittenForms forms_;
  database::Connection::ChangeStamp stamp_;
  std::promise<std::shared_ptr<const models::OrderedJson>> promise_;
  bool finished_ = false;
};

// Starts, for this application, a thread that keeps the reply of the
// boundary operation `operation` with `args`, in `forms`, ready: each time
// no boundary call has been running for `quiet` after one ended, it makes
// that reply (prepare_kept_read, data_operations.h) when a database is
// open and none is kept fresh, and once it has made one hands the
// allocator's free memory back to the system (base::release_free_memory).
// Failures are dropped (the next call makes the reply itself). The thread ends with the state; a
// second start for the same state adds its reply to the same thread (with the first start's
// `quiet`), and one for a reply already kept ready does nothing.
void keep_ready_when_quiet(commands::AppState& state, std::string_view operation, models::Json args,
                           models::WrittenForms forms, std::chrono::milliseconds quiet);
// No longer makes that reply ahead (one kept stays kept).
void stop_keeping_ready(commands::AppState& state, std::string_view operation,
                        const models::Json& args, models::WrittenForms forms);

// The reply made ahead for other computers while this one hosts: the plain
// listing of every transaction, which they ask for as their Transactions
// screen opens (most of a second to make on a large budget).
inline const models::Json& every_transaction_args() {
  static const models::Json args{{"filter", models::Json::object()}};
  return args;
}

}  // namespace vk::boundary
