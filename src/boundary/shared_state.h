// SharedState: the boundary's process-wide state beside the database — the
// maintenance sign, the news ring of change notices, the table of edit
// leases and the count of calls running. All of it lives in memory only: every start of the program
// begins open, with a new news run and no leases.
//
// Created once, before any database is open, and held behind a shared
// handle (std::shared_ptr<SharedState>) for the life of the process; handler
// contexts and the sharing code's threads borrow it. It has no lock of its
// own: each member guards itself, and no member's lock is ever held while
// another's is taken, so callers take them one at a time.
#pragma once

#include "boundary/call_activity.h"
#include "boundary/lease_table.h"
#include "boundary/maintenance_sign.h"
#include "boundary/news.h"

namespace vk::boundary {

class SharedState {
 public:
  // A new news run; the leases read `clock` (a steady clock when empty).
  explicit SharedState(SteadyClock clock = {});
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  Maintenance& maintenance() { return maintenance_; }
  const Maintenance& maintenance() const { return maintenance_; }
  News& news() { return news_; }
  const News& news() const { return news_; }
  Leases& leases() { return leases_; }
  const Leases& leases() const { return leases_; }
  CallActivity& activity() { return activity_; }

 private:
  Maintenance maintenance_;
  News news_;
  Leases leases_;
  CallActivity activity_;
};

}  // namespace vk::boundary
