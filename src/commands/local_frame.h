// The local-command frame: how every local command that works on the
// database runs.
//   1. take the database slot of AppState and hold it to the end;
//   2. no database open: throw DatabaseError::not_initialized ("Database not
//      initialized") — no work, no checkpoint;
//   3. prepare the input (optional, while the slot is held);
//   4. run the work once under Database::with_connection;
//   5. take a passive checkpoint, whether the work returned or threw;
//   6. release the slot and return the work's result, or let its exception
//      through (the dispatcher turns it into the failure text).
// Lock order: the slot first, then the connection lock; the connection lock
// is released before the checkpoint takes it again, and both before the slot.
// The work must not take the database slot again (AppState::database()):
// the slot is not re-entrant.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "commands/app_state.h"
#include "database/database.h"

namespace vk::commands {

namespace frame_detail {
void note_checkpoint() noexcept;
}

// Checkpoints the frame has taken in this process so far, so tests can tell
// whether a command ended with one.
uint64_t frame_checkpoints() noexcept;

// Steps 1, 2, 5, 6 around body(Database&); the body makes its own
// with_connection calls (for shared operation bodies that take the handle).
template <class F>
std::invoke_result_t<F, database::Database&> with_open_database(AppState& state, F&& body) {
  auto slot = state.database_slot();
  if (!*slot) throw database::DatabaseError::not_initialized();
  database::Database& db = **slot;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F, database::Database&>>) {
      std::invoke(std::forward<F>(body), db);
      db.checkpoint();
      frame_detail::note_checkpoint();
    } else {
      auto result = std::invoke(std::forward<F>(body), db);
      db.checkpoint();
      frame_detail::note_checkpoint();
      return result;
    }
  } catch (...) {
    db.checkpoint();
    frame_detail::note_checkpoint();
    throw;
  }
}

// The whole frame for work(Connection&).
template <class F>
std::invoke_result_t<F, database::Connection&> run_local(AppState& state, F&& work) {
  return with_open_database(
      state, [&](database::Database& db) { return db.with_connection(std::forward<F>(work)); });
}

// The whole frame with step 3: prepare() builds the input while the slot is
// held, then work(Connection&, Input&) runs under the connection lock.
template <class P, class F>
auto run_local(AppState& state, P&& prepare, F&& work) {
  return with_open_database(state, [&](database::Database& db) {
    auto input = std::invoke(std::forward<P>(prepare));
    return db.with_connection(
        [&](database::Connection& c) { return std::invoke(std::forward<F>(work), c, input); });
  });
}

}  // namespace vk::commands
