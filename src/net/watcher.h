// Watcher: a joined computer's second connection to the host, on which it
// hears of changes. It signs the connection on with the single-use watch
// ticket, then a thread of its own (a base::ServiceThread, "vk-watcher")
// reads the host's nudges and hands each new mark to on_nudge.
//
// A nudge whose mark equals the last one handed on (same run, same seq) is
// dropped; any other mark, an older one or the same seq of another run, is
// handed on. The thread ends for good when a read fails (the host closed
// or stopped, the watcher was dropped, or nothing came for
// limits.watch_silence, 40 seconds where the host nudges at least every
// 25), when a frame is not a ServerMessage, or when a message other than a
// nudge arrives. Nothing restarts it. Unless the watcher was dropped, it
// then calls on_end with how it ended: a refusal's sentence (the host ended
// the seat and said why), silence, or the connection closing or failing,
// so the joined computer learns its connection is gone without waiting for
// a call.
//
// The watch asks to send signs of life; when the host agrees (Watching's
// keep_alive) an empty frame answers every nudge, so a host also notices a
// computer whose link went silent. Hosts that do not read them never agree,
// so nothing piles up unread there.
//
// on_nudge runs on the watcher thread, never on the owner's; it must be safe
// to call from there and must not wait on whoever drops the Watcher.
// Dropping the Watcher shuts its socket down, which fails the blocked read
// at once, and waits for the thread; it is also valid after the thread has
// ended.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/service_thread.h"
#include "boundary/mark.h"
#include "net/addresses.h"
#include "net/client.h"
#include "net/identity.h"

namespace vk::net::client {

class Watcher {
 public:
  using OnNudge = std::function<void(const boundary::Mark&)>;
  enum class End { Refused, Silent, Closed };
  // How the watch ended; the sentence is the host's, for Refused.
  using OnEnd = std::function<void(End, const std::string& sentence)>;

  // Connects pinned to fingerprint and sends "watch" with ticket. Failures
  // (boundary::BoundaryError): those of Client::connect and exchange; the
  // host's refusal as its sentence (invalid); internal "Unexpected reply
  // while asking to hear about changes: {description}"; internal "Could not
  // keep the connection: {error}".
  static Watcher start(const addresses::SocketAddress& address, const Fingerprint& fingerprint,
                       const std::string& ticket, OnNudge on_nudge, const Limits& limits = {},
                       OnEnd on_end = {});

  Watcher(Watcher&&) noexcept;
  Watcher& operator=(Watcher&&) noexcept;
  ~Watcher();

  // Whether the watcher thread has ended.
  bool ended() const;

 private:
  Watcher(base::ServiceThread thread, base::Fd socket, std::shared_ptr<std::atomic<bool>> ended,
          std::shared_ptr<std::atomic<bool>> dropped);
  void stop();

  base::ServiceThread thread_;
  base::Fd socket_;  // a second handle, only for shutting the connection down
  std::shared_ptr<std::atomic<bool>> ended_;
  std::shared_ptr<std::atomic<bool>> dropped_;  // set before the socket is shut
};

}  // namespace vk::net::client
