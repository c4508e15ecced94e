// News: the ring of change notices of one run of the program.
//
// The run id is a fresh random UUID made when the News is created. Notices
// are numbered 1, 2, ... within the run; the ring keeps the newest 1000 and
// drops the oldest in the same call that adds the 1001st.
//
// One mutex guards the ring; every member holds it only for its own short
// work and takes no other lock while holding it. Waiters block on a
// condition variable, signalled (after the mutex is released) to all of them
// on every publish and every wake. Nothing here fails.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "boundary/actor.h"
#include "boundary/mark.h"
#include "boundary/notice.h"

namespace vk::boundary {

// The answer to a catch-up: either the notices after the reader's mark
// (oldest first) with the current mark, or start_over with the current mark
// when the reader missed something that is no longer kept.
enum class CatchUpStatus { Notices, StartOver };

// A catch-up as JSON carries it (CatchUp::to_json).
struct WrittenCatchUp {
  Mark mark;
  std::optional<std::vector<WrittenNotice>> notices;  // with "notices" only
  CatchUpStatus status = CatchUpStatus::Notices;
  static const models::FieldTable<WrittenCatchUp>& fields();
};

struct CatchUp {
  bool start_over = false;
  std::vector<Notice> notices;
  Mark mark;

  // {"mark":..,"notices":[..],"status":"notices"} or
  // {"mark":..,"status":"start_over"}
  models::Json to_json() const;
};

class News {
 public:
  static constexpr size_t kCapacity = 1000;

  News();
  explicit News(std::string run_id);
  News(const News&) = delete;
  News& operator=(const News&) = delete;

  const std::string& run_id() const { return run_id_; }

  // Appends the notice with the next sequence number and wakes every waiter.
  void publish(Notice notice);

  // The run id and the newest sequence number (0 before the first notice).
  Mark current_mark() const;

  // What the actor may see after the mark. start_over when the mark is of
  // another run, or when a notice after it has been dropped (an empty ring
  // never asks for that). Record notices pass only when the actor holds read
  // or write on their area; the others always pass. The list and the mark
  // are copied under one hold of the lock, so they agree.
  CatchUp catch_up(const Mark& mark, const Actor& actor) const;

  // Blocks until a notice newer than `since` exists, wake() is called, or
  // the timeout has passed (a zero or negative timeout does not block), then
  // returns the current mark. Spurious wake-ups only lead to another check.
  Mark wait_past(uint64_t since, std::chrono::steady_clock::duration timeout);
  // As above, but a wake() since wakes() returned `woken` counts too: read
  // it before looking at what a wake announces, so that one coming between
  // the look and the wait is not missed.
  Mark wait_past(uint64_t since, std::chrono::steady_clock::duration timeout, uint64_t woken);
  uint64_t wakes() const;

  // Releases every thread blocked in wait_past.
  void wake();

 private:
  Mark current_mark_locked() const VK_REQUIRES(mu_);

  const std::string run_id_;
  mutable base::Mutex mu_;
  base::CondVar cv_;
  std::deque<std::pair<uint64_t, Notice>> ring_ VK_GUARDED_BY(mu_);
  uint64_t next_seq_ VK_GUARDED_BY(mu_) = 1;
  uint64_t wakes_ VK_GUARDED_BY(mu_) = 0;
};

}  // namespace vk::boundary

namespace vk::models {
template <>
struct EnumTraits<vk::boundary::CatchUpStatus> {
  static constexpr const char* type_name = "CatchUpStatus";
  static constexpr std::array names{"notices", "start_over"};
  static constexpr vk::boundary::CatchUpStatus fallback = vk::boundary::CatchUpStatus::Notices;
};
}  // namespace vk::models
