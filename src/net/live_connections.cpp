#include "net/live_connections.h"

#include <sys/socket.h>

#include <utility>

namespace vk::net::host {

std::optional<uint64_t> LiveConnections::add(int fd) {
  base::Fd dup = base::duplicate(fd);
  if (!dup) return std::nullopt;
  const uint64_t id = next_.fetch_add(1);
  base::MutexLock lock(mu_);
  auto [it, inserted] = fds_.try_emplace(id, std::move(dup));
  if (!inserted) it->second = std::move(dup);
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
  for (auto& [id, fd] : fds_) {
    ::shutdown(fd.get(), SHUT_RDWR);
    fd.reset();
  }
  fds_.clear();
}

}  // namespace vk::net::host
