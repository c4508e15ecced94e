// The host against peers that misbehave, on the generated budget, the host
// being the whole program (sharing started by its start_hosting command with
// the product's bounds and time-outs), the peers bare TLS connections on
// 127.0.0.x speaking frames:
//   - BM_HostStuckReaders/n: n signed-in connections of a person with read
//     access ask for the whole listing (54.8 MB) and never read; heap_MB is
//     what the host holds for them 10 s later (malloc's bytes in use), and
//     ended_s, for n = 4, when the host had ended every one of them;
//   - BM_HostMonthBesideStuckReaders/n: n computers, each with two
//     signed-in connections, ask for the whole listing and never read (they
//     fill the send budget until their writes stall); another computer asks
//     for the last month (about 1,700 rows) five times meanwhile: month_ms
//     is the median of its answers, month_max_ms the longest, and failed 1
//     when one did not come within the connection's 20 s read time-out;
//   - BM_HostWrongCurrentPasswords: 60 connections of a person with read
//     access try a wrong current password for 10 s; another computer's
//     get_accounts and its sign-ins meanwhile, against the same quiet;
//   - BM_HostFourAddressHold: 16 TLS connections from 127.0.0.2–.5, each
//     re-opened when closed, and 40 plain sockets that never handshake; a
//     paired computer on 127.0.0.6 signs in 10 times;
//   - BM_HostFortyAddressChurn: 127.0.0.10–.49 each hold one TLS connection
//     that shakes hands and says nothing, re-opened as soon as it is closed;
//     a computer on 127.0.0.1, whose address sorts before all of theirs,
//     pairs 20 times and signs in 20 times with the joining side's client.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "boundary/people.h"
#include "budget_generator.h"
#include "database/database.h"
#include "net/client.h"
#include "net/frame.h"
#include "net/host.h"
#include "net/multi_user.h"
#include "net/paired_computers.h"
#include "net/protocol.h"
#include "net/tls.h"
#include "program_instance.h"

// A namespace of its own: the benchmarks are built as one unit.
namespace vk::bench_hostile {

using namespace vk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace proto = net::protocol;

double heap_mb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1e6;
}
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int connect_from(uint16_t port, const char* from, bool small_window) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096, one = 1;
  if (small_window) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  timeval tv{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  return fd;
}

// A bare TLS connection speaking frames.
class Conn {
 public:
  Conn(uint16_t port, const char* from, bool small_window = false)
      : fd_(connect_from(port, from, small_window)),
        config_(std::make_shared<net::tls::CaptureCertVerifier>()),
        tls_(net::tls::TlsStream::client(config_, fd_)) {}
  ~Conn() { ::close(fd_); }
  void send(const proto::ClientMessage& m) { net::write_frame(tls_, proto::encode(m)); }
  proto::ServerMessage read() { return proto::decode_server(net::read_pieced(tls_)); }
  proto::ServerMessage ask(const proto::ClientMessage& m) {
    send(m);
    return read();
  }
  bool sign_in(const std::string& token, const std::string& login) {
    return std::holds_alternative<proto::Authenticated>(
        ask(proto::Authenticate{token, login, "Secret123", true}));
  }
  boundary::Response invoke(const boundary::Request& r) {
    auto m = ask(proto::Invoke{r});
    if (auto* reply = std::get_if<proto::Reply>(&m)) return reply->response;
    throw std::runtime_error("refused");
  }
  int fd() const { return fd_; }
  void handshake() { tls_.handshake(); }

 private:
  int fd_;
  net::tls::ClientConfig config_;
  net::tls::TlsStream tls_;
};

struct Hosting {
  bench::GeneratedBudget budget = bench::copy_generated_budget(
      bench::default_budget_folder().parent_path() / "host-hostile-bench-budget");
  bench::ProgramInstance program{budget.database.parent_path()};
  std::shared_ptr<database::Database> db;
  std::shared_ptr<net::host::HostState> state;
  uint16_t port = 0;
  std::vector<std::string> tokens;

  Hosting() {
    program.ok("init_app");
    program.ok("start_hosting", models::Json{{"port", vk::testing::free_loopback_port()}});
    db = program.state().database();
    for (const char* login : {"reader", "ann"})
      boundary::people::create_user(
          *db, boundary::Actor::local_owner(),
          {login, login, "Secret123", false, {{boundary::Area::Money, boundary::Access::Read}}});
    for (int i = 0; i < 16; ++i)
      tokens.push_back(db->with_connection([&](database::Connection& c) {
        return net::pairing::register_device(c, "Computer " + std::to_string(i), std::nullopt)
            .second;
      }));
    net::MultiUser& sharing = net::multi_user(program.state());
    state = sharing.host.copy();
    base::MutexLock hold(sharing.running.mutex);
    port = sharing.running.value->port();
  }
  void wait_for_seats(size_t n, Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (state->connected().size() > n && Clock::now() < until) std::this_thread::sleep_for(20ms);
  }
};

Hosting& hosting() {
  static Hosting h;
  return h;
}

const boundary::Request kListing{"get_transactions", {{"filter", models::Json::object()}}};
const boundary::Request kGetAccounts{"get_accounts", nullptr};

void BM_HostStuckReaders(benchmark::State& state) {
  Hosting& h = hosting();
  const int n = static_cast<int>(state.range(0));
  {  // the listing made once and kept, as a reader would have found it
    Conn warm(h.port, "127.0.0.2");
    warm.sign_in(h.tokens[0], "reader");
    warm.invoke(kListing);
  }
  for (auto _ : state) {
    std::vector<std::unique_ptr<Conn>> stuck;
    for (int i = 0; i < n; ++i) {
      stuck.push_back(std::make_unique<Conn>(h.port, "127.0.0.2", true));
      stuck.back()->sign_in(h.tokens[i % 2], "reader");
    }
    const double before = heap_mb();
    const auto sent = Clock::now();
    for (auto& c : stuck) c->send(proto::Invoke{kListing});
    std::this_thread::sleep_for(10s);
    state.counters["heap_MB"] = heap_mb() - before;
    if (n == 4) {
      h.wait_for_seats(0, 45s);
      state.counters["ended_s"] = std::chrono::duration<double>(Clock::now() - sent).count();
      state.counters["left"] = static_cast<double>(h.state->connected().size());
    }
  }
  h.wait_for_seats(0, 10s);
}
BENCHMARK(BM_HostStuckReaders)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_HostMonthBesideStuckReaders(benchmark::State& state) {
  Hosting& h = hosting();
  const int computers = static_cast<int>(state.range(0));
  const auto first =
      *models::Date::from_ymd(h.budget.last_day.year(), h.budget.last_day.month(), 1);
  const boundary::Request month{
      "get_transactions",
      {{"filter",
        {{"start_date", first.to_string()}, {"end_date", h.budget.last_day.to_string()}}}}};
  {  // the listing made once, so the host knows how large it is
    Conn warm(h.port, "127.0.0.2");
    warm.sign_in(h.tokens[0], "reader");
    warm.invoke(kListing);
  }
  for (auto _ : state) {
    std::vector<std::unique_ptr<Conn>> stuck;
    for (int i = 0; i < computers; ++i)
      for (int j = 0; j < 2; ++j) {
        stuck.push_back(std::make_unique<Conn>(h.port, "127.0.0.2", true));
        stuck.back()->sign_in(h.tokens[1 + i], "reader");
      }
    auto other = std::make_unique<Conn>(h.port, "127.0.0.9");
    other->sign_in(h.tokens[15], "ann");
    for (auto& c : stuck) c->send(proto::Invoke{kListing});
    std::this_thread::sleep_for(2s);  // the budget fills
    std::vector<double> took;
    double failed = 0;
    for (int i = 0; i < 5 && !failed; ++i) {
      const auto t = Clock::now();
      try {
        if (!other->invoke(month).is_ok()) throw std::runtime_error("refused");
      } catch (const std::exception&) {
        failed = 1;  // no answer within the connection's 20 s read time-out
      }
      took.push_back(ms(Clock::now() - t));
    }
    state.counters["month_ms"] = median(took);
    state.counters["month_max_ms"] = *std::max_element(took.begin(), took.end());
    state.counters["failed"] = failed;
    other.reset();
    stuck.clear();
    h.wait_for_seats(0, 45s);
  }
}
BENCHMARK(BM_HostMonthBesideStuckReaders)
    ->Arg(0)
    ->Arg(2)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Another computer's calls and sign-ins for `length`, while `attack` runs.
struct Good {
  std::vector<double> call_ms, sign_in_ms;
};
Good good_computer(Hosting& h, Clock::duration length) {
  Good g;
  Conn calls(h.port, "127.0.0.9");
  calls.sign_in(h.tokens[5], "ann");
  calls.invoke(kGetAccounts);
  const auto until = Clock::now() + length;
  auto next_sign_in = Clock::now();
  while (Clock::now() < until) {
    const auto t = Clock::now();
    calls.invoke(kGetAccounts);
    g.call_ms.push_back(ms(Clock::now() - t));
    if (Clock::now() >= next_sign_in) {
      Conn other(h.port, "127.0.0.10");
      const auto s = Clock::now();
      other.sign_in(h.tokens[6], "ann");
      g.sign_in_ms.push_back(ms(Clock::now() - s));
      next_sign_in = Clock::now() + 500ms;
    }
    std::this_thread::sleep_for(5ms);
  }
  return g;
}

void BM_HostWrongCurrentPasswords(benchmark::State& state) {
  Hosting& h = hosting();
  const bool attack = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Conn>> guessers;
    if (attack)
      for (int i = 0; i < 60; ++i) {
        guessers.push_back(std::make_unique<Conn>(h.port, "127.0.0.3"));
        guessers.back()->sign_in(h.tokens[3], "reader");
      }
    std::atomic<bool> done{false};
    std::atomic<int64_t> tries{0};
    std::vector<std::thread> guessing;
    for (auto& g : guessers)
      guessing.emplace_back([&, c = g.get()] {
        while (!done.load()) try {
            c->invoke({"change_own_password",
                       {{"currentPassword", "guess"}, {"newPassword", "Newsecret123"}}});
            tries.fetch_add(1);
          } catch (const std::exception&) {
            return;
          }
      });
    const double heap_before = heap_mb();
    double heap_most = heap_before;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling.load()) {
        heap_most = std::max(heap_most, heap_mb());
        std::this_thread::sleep_for(50ms);
      }
    });
    const double cpu_before = cpu_seconds();
    const auto started = Clock::now();
    const Good g = good_computer(h, 10s);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cores = (cpu_seconds() - cpu_before) / wall;
    done.store(true);
    for (auto& t : guessing) t.join();
    sampling.store(false);
    sampler.join();
    state.counters["call_median_ms"] = median(g.call_ms);
    state.counters["call_max_ms"] = *std::max_element(g.call_ms.begin(), g.call_ms.end());
    state.counters["sign_in_median_ms"] = median(g.sign_in_ms);
    state.counters["sign_in_max_ms"] = *std::max_element(g.sign_in_ms.begin(), g.sign_in_ms.end());
    state.counters["heap_peak_MB"] = heap_most - heap_before;
    state.counters["cores"] = cores;
    state.counters["wrong_tries"] = static_cast<double>(tries.load());
  }
  // The login's lock runs out before the next run.
  if (attack) std::this_thread::sleep_for(1s);
}
BENCHMARK(BM_HostWrongCurrentPasswords)
    ->ArgName("attack")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_HostFourAddressHold(benchmark::State& state) {
  Hosting& h = hosting();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::vector<std::thread> holders;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      holders.emplace_back([&, from] {
        std::vector<std::unique_ptr<Conn>> held(4);
        while (!done.load()) {
          for (auto& c : held) try {
              pollfd p{c ? c->fd() : -1, POLLIN, 0};
              if (c && ::poll(&p, 1, 0) == 0) continue;
              c = std::make_unique<Conn>(h.port, from);
              c->ask(proto::Invoke{kGetAccounts});  // "Please sign in first."
            } catch (const std::exception&) {
            }
          std::this_thread::sleep_for(10ms);
        }
      });
      holders.emplace_back([&, from] {  // ten plain sockets that never handshake
        std::vector<int> plain(10, -1);
        while (!done.load()) {
          for (int& fd : plain) {
            pollfd p{fd, POLLIN, 0};
            if (fd >= 0 && ::poll(&p, 1, 0) == 0) continue;
            if (fd >= 0) ::close(fd);
            try {
              fd = connect_from(h.port, from, false);
            } catch (const std::exception&) {
              fd = -1;
            }
          }
          std::this_thread::sleep_for(10ms);
        }
        for (int fd : plain)
          if (fd >= 0) ::close(fd);
      });
    }
    std::this_thread::sleep_for(2s);
    int signed_in = 0;
    std::vector<double> took;
    for (int i = 0; i < 10; ++i) {
      const auto t = Clock::now();
      try {
        Conn desk(h.port, "127.0.0.6");
        if (desk.sign_in(h.tokens[7], "ann")) ++signed_in;
      } catch (const std::exception&) {
      }
      took.push_back(ms(Clock::now() - t));
      std::this_thread::sleep_for(1s);
    }
    done.store(true);
    for (auto& t : holders) t.join();
    state.counters["signed_in_of_10"] = signed_in;
    state.counters["sign_in_median_ms"] = median(took);
    state.counters["sign_in_max_ms"] = *std::max_element(took.begin(), took.end());
  }
}
BENCHMARK(BM_HostFourAddressHold)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HostFortyAddressChurn(benchmark::State& state) {
  Hosting& h = hosting();
  const net::addresses::SocketAddress at{net::addresses::Ipv4Address::of(127, 0, 0, 1), h.port};
  const net::Fingerprint fingerprint = h.state->identity().fingerprint();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> churn;
    for (int i = 10; i < 50; ++i)
      churn.emplace_back([&, from = "127.0.0." + std::to_string(i)] {
        std::unique_ptr<Conn> held;
        while (!done.load()) {
          try {
            pollfd p{held ? held->fd() : -1, POLLIN, 0};
            if (!held || ::poll(&p, 1, 0) != 0) {
              held = std::make_unique<Conn>(h.port, from.c_str());
              held->handshake();
              opened.fetch_add(1);
            }
          } catch (const std::exception&) {
          }
          std::this_thread::sleep_for(1ms);
        }
      });
    std::this_thread::sleep_for(1s);
    int paired = 0, signed_in = 0;
    std::vector<double> took;
    std::string token;
    for (int i = 0; i < 20; ++i) try {
        const std::string code = h.state->open_pairing();
        const auto t = Clock::now();
        net::client::Client c = net::client::Client::connect_for_pairing(at);
        token = c.pair_again(code, "Churned", std::nullopt).device_token;
        took.push_back(ms(Clock::now() - t));
        ++paired;
      } catch (const std::exception&) {
      }
    for (int i = 0; i < 20 && !token.empty(); ++i) try {
        const auto t = Clock::now();
        net::client::Client c = net::client::Client::connect(at, fingerprint);
        c.sign_in(token, "ann", "Secret123");
        took.push_back(ms(Clock::now() - t));
        ++signed_in;
      } catch (const std::exception&) {
      }
    done.store(true);
    for (auto& t : churn) t.join();
    state.counters["paired_of_20"] = paired;
    state.counters["signed_in_of_20"] = signed_in;
    state.counters["median_ms"] = median(took);
    state.counters["churn_opened"] = opened.load();
  }
}
BENCHMARK(BM_HostFortyAddressChurn)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace vk::bench_hostile
