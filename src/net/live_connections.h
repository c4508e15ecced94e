// LiveConnections: duplicates of the hosting computer's accepted sockets
// (host.h), so that stop can cut every connection, whichever thread serves
// it. Each duplicate is owned here (a base::Fd) and closed when its
// connection is removed or cut. They also tell how many served connections
// are still open: one cut here or closed by its peer has ended, though its
// thread may not have finished yet.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "base/file.h"
#include "base/mutex.h"

namespace vk::net::host {

// Whether the connection's socket has ended: shut down here (a stop, the
// watchdog, a newcomer's eviction), or closed by its peer.
bool socket_ended(int fd);

class LiveConnections {
 public:
  // An id, or none when the socket cannot be duplicated (it is still served).
  // served: a connection being served, not one being told the host is busy.
  std::optional<uint64_t> add(int fd, bool served = true);
  void remove(uint64_t id);
  // Shuts every socket down in both directions and closes the duplicates.
  void cut_all();
  // The served connections whose sockets have not ended (shut down, or
  // closed by the peer).
  size_t served_open();

 private:
  struct Live {
    base::Fd fd;
    bool served;
  };
  std::atomic<uint64_t> next_{0};
  base::Mutex mu_;
  std::map<uint64_t, Live> fds_ VK_GUARDED_BY(mu_);
};

}  // namespace vk::net::host
