#include "net/live_connections.h"

#include <poll.h>
#include <sys/socket.h>

#include <utility>
#include <vector>

namespace vk::net::host {

std::optional<uint64_t> LiveConnections::add(int fd, bool served) {
  base::Fd dup = base::duplicate(fd);
  if (!dup) return std::nullopt;
  const uint64_t id = next_.fetch_add(1);
  base::MutexLock lock(mu_);
  fds_.insert_or_assign(id, Live{std::move(dup), served});
  return id;
}

void LiveConnections::remove(uint64_t id) {
  base::MutexLock lock(mu_);
  auto it = fds_.find(id);
  if (it == fds_.end()) return;
  fds_.erase(it);  // closes the duplicate
}

void LiveConnections::cut_all() {
  base::MutexLock lock(mu_);
  for (auto& [id, live] : fds_) {
    ::shutdown(live.fd.get(), SHUT_RDWR);
    live.fd.reset();
  }
  fds_.clear();
}

size_t LiveConnections::served_open() {
  std::vector<pollfd> polled;
  base::MutexLock lock(mu_);
  polled.reserve(fds_.size());
  for (const auto& [id, live] : fds_)
    if (live.served) polled.push_back(pollfd{live.fd.get(), POLLRDHUP, 0});
  // One call for all of them; a failed poll counts every one as open.
  if (polled.empty() || ::poll(polled.data(), polled.size(), 0) < 0) return polled.size();
  size_t open = 0;
  for (const pollfd& p : polled)
    if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR)) == 0) ++open;
  return open;
}

}  // namespace vk::net::host
