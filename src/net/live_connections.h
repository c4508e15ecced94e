// LiveConnections: duplicates of the hosting computer's accepted sockets
// (host.h), so that stop can cut every connection, whichever thread serves
// it. Each duplicate is owned here (a base::Fd) and closed when its
// connection is removed or cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include "base/file.h"
#include "base/mutex.h"

namespace vk::net::host {

class LiveConnections {
 public:
  // An id, or none when the socket cannot be duplicated (it is still served).
  std::optional<uint64_t> add(int fd);
  void remove(uint64_t id);
  // Shuts every socket down in both directions and closes the duplicates.
  void cut_all();

 private:
  std::atomic<uint64_t> next_{0};
  base::Mutex mu_;
  std::map<uint64_t, base::Fd> fds_ VK_GUARDED_BY(mu_);
};

}  // namespace vk::net::host
