/*
 * Keeps a duplicate descriptor per registered socket under one mutex, so any thread can cut or
 * count the connections.
 */
#include "net/live_connections.h"

#include <poll.h>
#include <sys/socket.h>

#include <utility>

namespace vk::net::host {

bool socket_ended(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  // With a zero timeout this never waits; a poll that fails counts as not ended.
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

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
  // Already gone if cut_all ran first; nothing is left to close.
  if (it == fds_.end()) return;
  fds_.erase(it);  // closes the duplicate
}

void LiveConnections::cut_all() {
  base::MutexLock lock(mu_);
  // Shutdown acts on the socket itself, so the serving thread's own descriptor ends too; closing
  // the duplicate alone would not do that.
  for (auto& [id, live] : fds_) {
    ::shutdown(live.fd.get(), SHUT_RDWR);
    live.fd.reset();
  }
  fds_.clear();
}

size_t LiveConnections::served_open() {
  base::MutexLock lock(mu_);
  size_t open = 0;
  for (const auto& [id, live] : fds_)
    if (live.served && !socket_ended(live.fd.get())) ++open;
  return open;
}

}  // namespace vk::net::host
