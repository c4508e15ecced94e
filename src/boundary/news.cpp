/*
 * Numbers notices and keeps the newest in a deque, from which readers collect what follows their
 * mark. publish appends and trims under the mutex, then signals; wait_past sleeps until the newest
 * number passes the caller's or the wake counter moves. catch_up turns a reader's mark into the
 * notices after it, or into an order to start over.
 */
#include "boundary/news.h"

#include "models/record_id.h"

namespace vk::boundary {

const models::FieldTable<WrittenCatchUp>& WrittenCatchUp::fields() {
  using models::field;
  static const models::FieldTable<WrittenCatchUp> s{
      "CatchUpReply",
      {field("mark", &WrittenCatchUp::mark),
       field("notices", &WrittenCatchUp::notices).omit_when_absent(),
       field("status", &WrittenCatchUp::status)}};
  return s;
}

models::Json CatchUp::to_json() const {
  WrittenCatchUp w;
  w.mark = mark;
  if (start_over) {
    w.status = CatchUpStatus::StartOver;
  } else {
    // Filling the optional even with no notices makes the reply carry an empty list, while
    // start_over leaves the key out.
    w.notices.emplace();
    w.notices->reserve(notices.size());
    for (const auto& n : notices) w.notices->push_back(n.written());
  }
  return models::encode_sorted(w);
}

News::News() : News(models::new_record_id()) {}

News::News(std::string run_id) : run_id_(std::move(run_id)) {}

void News::publish(Notice notice) {
  {
    base::MutexLock lock(mu_);
    ring_.emplace_back(next_seq_++, std::move(notice));
    while (ring_.size() > kCapacity) ring_.pop_front();
  }
  cv_.notify_all();
}

// next_seq_ is the number still to be given out, so its initial 1 yields seq 0.
Mark News::current_mark_locked() const { return Mark{run_id_, next_seq_ - 1}; }

Mark News::current_mark() const {
  base::MutexLock lock(mu_);
  return current_mark_locked();
}

CatchUp News::catch_up(const Mark& mark, const Actor& actor) const {
  base::MutexLock lock(mu_);
  CatchUp out;
  out.mark = current_mark_locked();
  if (mark.run != run_id_) {
    out.start_over = true;
    return out;
  }
  // seq + 1 wraps to 0 at the largest value, which then reads as a gap.
  if (!ring_.empty() && mark.seq + 1 < ring_.front().first) {
    // After 1500 notices the ring holds 501 to 1500: a reader at 500 has missed nothing, one at
    // 499 must start over.
    out.start_over = true;
    return out;
  }
  for (const auto& [seq, notice] : ring_) {
    if (seq <= mark.seq) continue;
    // The returned mark already lies past a withheld notice, so a reader going on from it is not
    // offered that notice later, even if access is granted.
    if (notice.area && actor.access(*notice.area) == Access::None) continue;
    out.notices.push_back(notice);
  }
  return out;
}

Mark News::wait_past(uint64_t since, std::chrono::steady_clock::duration timeout) {
  return wait_past(since, timeout, wakes());
}

uint64_t News::wakes() const {
  base::MutexLock lock(mu_);
  return wakes_;
}

Mark News::wait_past(uint64_t since, std::chrono::steady_clock::duration timeout, uint64_t woken) {
  using Clock = std::chrono::steady_clock;
  base::MutexLock lock(mu_);
  auto done = [&]() VK_REQUIRES(mu_) { return next_seq_ - 1 > since || wakes_ != woken; };
  if (timeout > Clock::duration::zero()) {
    const auto start = Clock::now();
    // Adding a huge timeout to start would overflow the time point, so such a wait gets no
    // deadline.
    if (timeout >= Clock::time_point::max() - start) {
      cv_.wait(lock, done);
    } else {
      cv_.wait_until(lock, start + timeout, done);
    }
  }
  return current_mark_locked();
}

void News::wake() {
  {
    base::MutexLock lock(mu_);
    // The counter is what ends the wait: with the signal alone the predicate would send the waiter
    // back to sleep.
    ++wakes_;
  }
  cv_.notify_all();
}

}  // namespace vk::boundary
