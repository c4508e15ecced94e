// The host over loopback TLS, on the generated budget, the host being the
// whole program (an AppState with its dispatcher, sharing started by its
// start_hosting command): get_accounts asked by a signed-in computer through
// the joining computer's own client (net/client.h), against the same call
// through this computer's own boundary_invoke command, as a caller of the
// program gets it (the dispatcher's task thread, the router, the dispatch
// as the local owner). The round trip should cost at most twice that. The
// bare dispatch on the benchmark's own thread (the registry look-up and the
// operation, no command around it) is the operation's own cost. Then 50
// computers signed in at once, each asking 100 times: none refused, every
// reply the right one.
//
// BM_TlsFrameRoundTripFloor is the floor beneath the host's figure: one
// small frame each way over the same kind of connection, both ends watching
// for their bytes as the host and the client do, with no work on the host's
// side; BM_ThreadHandOffFloor the wake-ups alone, two threads
// taking turns with no socket between them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "boundary/dispatch.h"
#include "boundary/local_boundary.h"
#include "boundary/people.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "budget_generator.h"
#include "database/database.h"
#include "net/addresses.h"
#include "net/client.h"
#include "net/frame.h"
#include "net/host.h"
#include "net/multi_user.h"
#include "net/paired_computers.h"
#include "net/protocol.h"
#include "net/tls.h"
#include "program_instance.h"

namespace {

using namespace vk;
namespace proto = net::protocol;

int connect_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("connect");
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A bare TLS connection for the floor: frames and nothing else.
class Peer {
 public:
  explicit Peer(uint16_t port)
      : fd_(connect_loopback(port)),
        config_(std::make_shared<net::tls::CaptureCertVerifier>()),
        tls_(net::tls::TlsStream::client(config_, fd_)) {}
  ~Peer() { ::close(fd_); }
  net::tls::TlsStream& stream() { return tls_; }

 private:
  int fd_;
  net::tls::ClientConfig config_;
  net::tls::TlsStream tls_;
};

struct Hosting {
  bench::GeneratedBudget budget = bench::copy_generated_budget(
      bench::default_budget_folder().parent_path() / "host-bench-budget");
  bench::ProgramInstance program{budget.database.parent_path()};
  std::shared_ptr<database::Database> db;
  std::shared_ptr<net::host::HostState> state;
  uint16_t port = 0;
  models::Json expected;  // the reply every get_accounts must give
  std::vector<std::string> tokens;

  Hosting() {
    program.ok("init_app");
    program.ok("start_hosting", models::Json{{"port", vk::testing::free_loopback_port()}});
    db = program.state().database();
    boundary::people::create_user(*db, boundary::Actor::local_owner(),
                                  {"reader",
                                   "Reader",
                                   "Secret123",
                                   false,
                                   {{boundary::Area::Money, boundary::Access::Read}}});
    for (int i = 0; i < 50; ++i)
      tokens.push_back(db->with_connection([&](database::Connection& c) {
        return net::pairing::register_device(c, "Computer " + std::to_string(i), std::nullopt)
            .second;
      }));
    net::MultiUser& sharing = net::multi_user(program.state());
    state = sharing.host.copy();
    {
      base::MutexLock hold(sharing.running.mutex);
      port = sharing.running.value->port();
    }
    expected = models::to_sorted(local_call().to_json());
  }

  // The operation alone: the dispatch in this computer's own boundary as the
  // local owner, on the calling thread.
  boundary::Response local_call() {
    boundary::LocalBoundary& local = boundary::local_boundary(program.state());
    if (!local.registry->contains("get_accounts")) throw std::logic_error("get_accounts");
    const boundary::Actor owner = boundary::Actor::local_owner();
    boundary::HandlerContext ctx{*db, owner, *local.shared_state};
    return boundary::dispatch(*local.registry, ctx, boundary::Request{"get_accounts", nullptr});
  }

  // A joining computer's connection, signed in.
  std::unique_ptr<net::client::Client> signed_in(size_t computer) {
    auto c = std::make_unique<net::client::Client>(net::client::Client::connect(
        {net::addresses::Ipv4Address::of(127, 0, 0, 1), port}, state->identity().fingerprint()));
    c->sign_in(tokens.at(computer), "reader", "Secret123");
    return c;
  }
};

Hosting& hosting() {
  static Hosting h;
  return h;
}

const boundary::Request kGetAccounts{"get_accounts", nullptr};

// The operation's own cost: the bare dispatch in a tight loop on this thread.
void BM_LocalGetAccounts(benchmark::State& state) {
  Hosting& h = hosting();
  for (auto _ : state) {
    models::OrderedJson reply = h.local_call().into_json();
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_LocalGetAccounts)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same call as a caller of the program asks it: the boundary_invoke
// command through the dispatcher, answered on a task thread by the router.
void BM_LocalBoundaryInvokeGetAccounts(benchmark::State& state) {
  Hosting& h = hosting();
  for (auto _ : state) benchmark::DoNotOptimize(h.program.op("get_accounts", nullptr));
}
BENCHMARK(BM_LocalBoundaryInvokeGetAccounts)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_HostGetAccounts(benchmark::State& state) {
  Hosting& h = hosting();
  auto client = h.signed_in(0);
  // Signing in writes the device's time of use, and the first read after a
  // write sums every balance anew (about 15 ms): asked once first, as the
  // local figures are taken with the sums kept.
  if (!client->invoke(kGetAccounts).is_ok()) state.SkipWithError("a reply was not ok");
  for (auto _ : state) {
    const boundary::Response reply = client->invoke(kGetAccounts);
    if (!reply.is_ok()) {
      state.SkipWithError("a reply was not ok");
      break;
    }
  }
}
BENCHMARK(BM_HostGetAccounts)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TlsFrameRoundTripFloor(benchmark::State& state) {
  // A server thread that echoes one frame for each it reads.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  net::tls::ServerConfig server_config(hosting().state->identity());
  std::thread echo([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto s = net::tls::TlsStream::server(server_config, fd);
    // Both ends watch for their bytes as the host's and the client's do.
    s.set_read_spin(net::host::HostOptions{}.request_spin);
    try {
      for (;;) net::write_frame(s, net::read_frame(s));
    } catch (const std::exception&) {
    }
    ::close(fd);
  });
  {
    Peer peer(ntohs(a.sin_port));
    peer.stream().set_read_spin(net::client::Limits{}.reply_spin);
    const std::string text = proto::encode(proto::ClientMessage{proto::Invoke{kGetAccounts}});
    for (auto _ : state) {
      net::write_frame(peer.stream(), text);
      benchmark::DoNotOptimize(net::read_frame(peer.stream()));
    }
  }
  echo.join();
  ::close(listener);
}
BENCHMARK(BM_TlsFrameRoundTripFloor)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The floor beneath a long reply (the listing of every transaction): a
// small frame out and state.range(0) bytes back in pieces over the same
// kind of connection, with no work on either side but the crossing and the
// reader's text check.
void BM_TlsLongReplyFloor(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  net::tls::ServerConfig server_config(hosting().state->identity());
  const std::string reply(static_cast<size_t>(state.range(0)), 'x');
  std::thread answer([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto s = net::tls::TlsStream::server(server_config, fd);
    try {
      for (;;) {
        net::read_frame(s);
        net::write_pieced(s, reply);
      }
    } catch (const std::exception&) {
    }
    ::close(fd);
  });
  {
    Peer peer(ntohs(a.sin_port));
    const std::string text = proto::encode(proto::ClientMessage{proto::Invoke{kGetAccounts}});
    for (auto _ : state) {
      net::write_frame(peer.stream(), text);
      benchmark::DoNotOptimize(net::read_pieced(peer.stream()));
    }
  }
  answer.join();
  ::close(listener);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TlsLongReplyFloor)
    ->Arg(55'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The floor of a wake-up with no socket and no TLS: a word handed to another
// thread and handed back, each side sleeping on a condition variable until
// its turn. The host's round trip holds two such hand-offs (the host's
// thread woken by the request, the caller's by the reply).
void BM_ThreadHandOffFloor(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t turn = 0;  // odd: the other thread's
  bool done = false;
  std::thread other([&] {
    std::unique_lock<std::mutex> hold(mu);
    for (;;) {
      cv.wait(hold, [&] { return done || turn % 2 == 1; });
      if (done) return;
      ++turn;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(mu);
    ++turn;
    cv.notify_all();
    cv.wait(hold, [&] { return turn % 2 == 0; });
  }
  {
    std::lock_guard<std::mutex> hold(mu);
    done = true;
  }
  cv.notify_all();
  other.join();
}
BENCHMARK(BM_ThreadHandOffFloor)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Host50ComputersAtOnce(benchmark::State& state) {
  Hosting& h = hosting();
  std::vector<std::unique_ptr<net::client::Client>> clients;
  for (size_t i = 0; i < 50; ++i) clients.push_back(h.signed_in(i));
  int64_t wrong = 0;
  for (auto _ : state) {
    std::vector<std::future<int>> done;
    for (auto& c : clients)
      done.push_back(std::async(std::launch::async, [&h, client = c.get()] {
        int bad = 0;
        for (int i = 0; i < 100; ++i) {
          try {
            if (models::to_sorted(client->invoke(kGetAccounts).to_json()) != h.expected) ++bad;
          } catch (const std::exception&) {
            ++bad;
          }
        }
        return bad;
      }));
    for (auto& d : done) wrong += d.get();
  }
  state.counters["wrong_or_refused"] = static_cast<double>(wrong);
  state.counters["invokes"] = 5000.0 * static_cast<double>(state.iterations());
  if (wrong != 0) state.SkipWithError("some replies were wrong or refused");
}
BENCHMARK(BM_Host50ComputersAtOnce)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
