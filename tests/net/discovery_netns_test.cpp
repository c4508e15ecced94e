// Announcing and browsing through real multicast-DNS daemons, between two
// network namespaces joined by one veth pair. Each side has a D-Bus system
// bus and an avahi-daemon of its own (serving only its veth end), so nothing
// reaches the machine's own daemons or network: the namespaces have no other
// link, and the tests make and remove them.
//
// The daemon library reads the system bus address once per process, so each
// announcing, publishing or browsing party is a copy of this program started
// inside its namespace with the bus it should use (see run_peer below).
//
// Needs root (to make namespaces); elsewhere the tests skip and say why.
// ctest runs them as their own entry, net_discovery.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/computer_name.h"
#include "net/discovery.h"
#include "support/temp_dir.h"

namespace vk::net::discovery {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// ---- the peers: this program started again with VK_DISCOVERY_PEER --------

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void say(const std::string& line) { std::cout << line << std::endl; }

void wait_for_end_of_input() {
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
}

// announce: this computer's advertisement, held until standard input ends.
int peer_announce() {
  const Fingerprint fp = Fingerprint::from_hex(env("VK_PEER_FP"));
  auto result = Advertisement::start(uint16_t(std::stoi(env("VK_PEER_PORT"))), fp);
  if (auto* failure = std::get_if<std::string>(&result)) {
    say("failed " + *failure);
    return 0;
  }
  say("started " + std::get<Advertisement>(result).full_name());
  wait_for_end_of_input();
  result = std::string();  // withdraws
  say("withdrawn");
  return 0;
}

int peer_browse() {
  const auto result = browse(std::chrono::milliseconds(std::stoi(env("VK_PEER_WINDOW_MS"))));
  if (auto* failure = std::get_if<std::string>(&result))
    say("failed " + *failure);
  else
    say(to_json(std::get<std::vector<FoundHost>>(result)).dump());
  return 0;
}

// A client of the daemon on `poll` (not yet started); none, after saying
// why, when the daemon cannot be reached.
AvahiClient* connect_client(AvahiThreadedPoll* poll) {
  int error = 0;
  AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0),
                                         nullptr, nullptr, &error);
  if (client == nullptr) say(std::string("failed ") + avahi_strerror(error));
  return client;
}

// publish: services of any shape, through the daemon library directly, held
// until standard input ends. VK_PEER_SERVICES is a JSON array of {name,
// host (null for the daemon's own), addresses, port, txt}.
struct Published {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<AvahiEntryGroupState> state;
};

void on_group(AvahiEntryGroup*, AvahiEntryGroupState state, void* context) {
  auto* p = static_cast<Published*>(context);
  std::lock_guard lock(p->mutex);
  if (state != AVAHI_ENTRY_GROUP_UNCOMMITED && state != AVAHI_ENTRY_GROUP_REGISTERING)
    p->state = state;
  p->changed.notify_all();
}

int peer_publish() {
  const json services = json::parse(env("VK_PEER_SERVICES"));
  AvahiThreadedPoll* poll = avahi_threaded_poll_new();
  AvahiClient* client = connect_client(poll);
  if (client == nullptr) return 0;
  Published published;
  avahi_threaded_poll_lock(poll);
  AvahiEntryGroup* group = avahi_entry_group_new(client, on_group, &published);
  std::vector<std::string> hosts_done;
  for (const json& s : services) {
    AvahiStringList* txt = nullptr;
    for (const json& t : s["txt"]) txt = avahi_string_list_add(txt, t.get<std::string>().c_str());
    const std::string host = s["host"].is_null() ? "" : s["host"].get<std::string>();
    int rc = avahi_entry_group_add_service_strlst(
        group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
        s["name"].get<std::string>().c_str(), "_vornkettle._tcp", nullptr,
        host.empty() ? nullptr : host.c_str(), s["port"].get<uint16_t>(), txt);
    avahi_string_list_free(txt);
    if (rc < 0) {
      say("failed service " + s["name"].get<std::string>() + ": " + avahi_strerror(rc));
      return 0;
    }
    if (host.empty() || std::find(hosts_done.begin(), hosts_done.end(), host) != hosts_done.end())
      continue;
    hosts_done.push_back(host);
    for (const json& a : s["addresses"]) {
      AvahiAddress address{};
      avahi_address_parse(a.get<std::string>().c_str(), AVAHI_PROTO_INET, &address);
      rc = avahi_entry_group_add_address(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                         AVAHI_PUBLISH_NO_REVERSE, host.c_str(), &address);
      if (rc < 0) {
        say("failed address " + a.get<std::string>() + ": " + avahi_strerror(rc));
        return 0;
      }
    }
  }
  const int rc = avahi_entry_group_commit(group);
  avahi_threaded_poll_unlock(poll);
  if (rc < 0) {
    say(std::string("failed commit: ") + avahi_strerror(rc));
    return 0;
  }
  avahi_threaded_poll_start(poll);
  {
    std::unique_lock lock(published.mutex);
    published.changed.wait_for(lock, 10s, [&] { return published.state.has_value(); });
    if (published.state != AVAHI_ENTRY_GROUP_ESTABLISHED) {
      say("failed to establish the services");
      return 0;
    }
  }
  say("published");
  wait_for_end_of_input();
  avahi_threaded_poll_stop(poll);
  avahi_client_free(client);
  avahi_threaded_poll_free(poll);
  say("withdrawn");
  return 0;
}

// txt: the TXT strings of the service instance VK_PEER_NAME as they came
// over the wire, in their order, joined with "|"; "none" after 5 seconds.
struct Txt {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> strings;
};

void on_txt(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char*,
            uint16_t, uint16_t, const void* rdata, size_t size, AvahiLookupResultFlags,
            void* context) {
  if (event != AVAHI_BROWSER_NEW) return;
  auto* t = static_cast<Txt*>(context);
  const auto* bytes = static_cast<const unsigned char*>(rdata);
  std::string joined;
  for (size_t i = 0; i < size;) {
    const size_t n = bytes[i++];
    if (!joined.empty()) joined += "|";
    joined.append(reinterpret_cast<const char*>(bytes + i), std::min(n, size - i));
    i += n;
  }
  std::lock_guard lock(t->mutex);
  if (!t->strings) t->strings = joined;
  t->changed.notify_all();
}

int peer_txt() {
  AvahiThreadedPoll* poll = avahi_threaded_poll_new();
  AvahiClient* client = connect_client(poll);
  if (client == nullptr) return 0;
  Txt txt;
  avahi_record_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, env("VK_PEER_NAME").c_str(),
                           AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_TXT, AvahiLookupFlags(0), on_txt,
                           &txt);
  avahi_threaded_poll_start(poll);
  std::unique_lock lock(txt.mutex);
  txt.changed.wait_for(lock, 5s, [&] { return txt.strings.has_value(); });
  say(txt.strings.value_or("none"));
  return 0;
}

// Runs before main: a copy started as a peer does its part and ends here.
// VK_PEER_HOSTNAME (in a UTS namespace of the peer's own) names the computer.
[[maybe_unused]] const bool kIsPeer = [] {
  const std::string role = env("VK_DISCOVERY_PEER");
  if (role.empty()) return false;
  const std::string name = env("VK_PEER_HOSTNAME");
  if (!name.empty() && ::sethostname(name.data(), name.size()) != 0) {
    say("failed sethostname");
    std::_Exit(1);
  }
  int status = 1;
  if (role == "announce") status = peer_announce();
  if (role == "browse") status = peer_browse();
  if (role == "publish") status = peer_publish();
  if (role == "txt") status = peer_txt();
  std::cout.flush();
  std::_Exit(status);
}();

// ---- processes --------------------------------------------------------------

class Process {
 public:
  // Starts argv with the given variables added to this process's
  // environment; standard input and output are pipes, standard error goes
  // to `error_file` (or stays this process's when empty).
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
          const std::string& error_file = "") {
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    for (const std::string& e : extra_env) envs.push_back(e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int err = error_file.empty() ? -1
                                       : ::open(error_file.c_str(),
                                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (err >= 0) ::dup2(err, 2);
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (err >= 0) ::close(err);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    close_input();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGTERM);
      wait();
    }
    if (stdout_ >= 0) ::close(stdout_);
  }

  // The next line of output, or none when the output ends or `limit` passes.
  std::optional<std::string> line(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, size_t(n));
    }
  }

  void close_input() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  int wait() {
    int status = 0;
    if (!exited_ && ::waitpid(pid_, &status, 0) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string buffer_;
};

// Runs a command to its end; its standard error when it fails, else none.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  vk::testing::TempDir dir;
  Process p(argv, {}, (dir / "err").string());
  p.close_input();
  while (p.line()) {
  }
  const int status = p.wait();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  std::ifstream in(dir / "err");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.empty() ? "exit status " + std::to_string(status) : text;
}

std::string output_of(const std::vector<std::string>& argv) {
  Process p(argv, {});
  p.close_input();
  std::string all;
  while (auto l = p.line()) all += *l + "\n";
  return all;
}

std::string self() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : "";
}

// ---- the two namespaces -------------------------------------------------------

struct Side {
  std::string ns;       // network namespace
  std::string link;     // its end of the veth pair
  std::string address;  // IPv4 of that end
  std::string bus;      // DBUS_SYSTEM_BUS_ADDRESS of its bus
  std::unique_ptr<Process> bus_daemon;
  std::unique_ptr<Process> mdns_daemon;
};

class Lan {
 public:
  // Empty when made; otherwise why namespaces cannot be made here (a skip)
  // or, starting with "FAILED", why the daemons did not start.
  std::string problem;
  Side a, b;
  vk::testing::TempDir dir;

  Lan() {
    if (::geteuid() != 0) {
      problem = "network namespaces need root; these tests run as root in CI";
      return;
    }
    const std::string tag = "vkd" + std::to_string(::getpid());
    a = Side{tag + "a", tag + "a", "10.77.0.1", "", nullptr, nullptr};
    b = Side{tag + "b", tag + "b", "10.77.0.2", "", nullptr, nullptr};
    if (auto e = run({"ip", "netns", "add", a.ns})) {
      problem = "network namespaces cannot be made here (ip netns add: " + *e + ")";
      return;
    }
    made_a_ = true;
    if (auto e = run({"ip", "netns", "add", b.ns})) {
      problem = "network namespaces cannot be made here (ip netns add: " + *e + ")";
      return;
    }
    made_b_ = true;
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "add", a.link, "netns", a.ns, "type", "veth", "peer", "name", b.link,
         "netns", b.ns},
        {"ip", "-n", a.ns, "addr", "add", a.address + "/24", "dev", a.link},
        {"ip", "-n", b.ns, "addr", "add", b.address + "/24", "dev", b.link},
        {"ip", "-n", a.ns, "link", "set", a.link, "up"},
        {"ip", "-n", b.ns, "link", "set", b.link, "up"},
        {"ip", "-n", a.ns, "link", "set", "lo", "up"},
        {"ip", "-n", b.ns, "link", "set", "lo", "up"},
    };
    for (const auto& step : steps)
      if (auto e = run(step)) {
        problem =
            "network namespaces cannot be made here (" + step[1] + " " + step[2] + ": " + *e + ")";
        return;
      }
    // The announcing computers are named by their peers (see the test of
    // announcing): on side a the name differs from the daemon's, so the
    // announcement publishes address records of its own; on side b it is
    // the daemon's own, as it usually is, so the daemon's records serve.
    if (!start(a, "vk-side-a") || !start(b, "kitchen-pc")) return;
  }

  ~Lan() {
    for (Side* s : {&a, &b}) {
      s->mdns_daemon.reset();
      s->bus_daemon.reset();
    }
    if (made_a_) run({"ip", "netns", "del", a.ns});
    if (made_b_) run({"ip", "netns", "del", b.ns});
  }

  // A peer of `role` inside the side's namespace, on its bus (and with a
  // host name of its own when `vars` hold VK_PEER_HOSTNAME).
  std::unique_ptr<Process> peer(const Side& side, const std::string& role,
                                std::vector<std::string> vars, const std::string& bus = "") {
    vars.push_back("VK_DISCOVERY_PEER=" + role);
    vars.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + (bus.empty() ? side.bus : bus));
    return std::make_unique<Process>(
        std::vector<std::string>{"ip", "netns", "exec", side.ns, "unshare", "-u", self()}, vars);
  }

  // What a browse from the side prints: the JSON list or "failed ...".
  std::string browse_from(const Side& side, std::chrono::milliseconds window) {
    auto p = peer(side, "browse", {"VK_PEER_WINDOW_MS=" + std::to_string(window.count())});
    return p->line(window + 10s).value_or("(no answer)");
  }

 private:
  bool made_a_ = false, made_b_ = false;

  bool start(Side& side, const std::string& daemon_name) {
    const std::string bus_path = (dir / (side.ns + ".bus")).string();
    side.bus = "unix:path=" + bus_path;
    const std::string bus_conf = (dir / (side.ns + "-bus.conf")).string();
    std::ofstream(bus_conf)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>"
        << side.bus
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    side.bus_daemon = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + bus_conf, "--nofork",
                                 "--print-address"},
        std::vector<std::string>{}, (dir / (side.ns + "-bus.log")).string());
    if (!side.bus_daemon->line()) {
      problem = "FAILED: the D-Bus daemon of " + side.ns + " did not start";
      return false;
    }
    const std::string conf = (dir / (side.ns + "-avahi.conf")).string();
    std::ofstream(conf) << "[server]\nhost-name=" << daemon_name << "\nuse-ipv4=yes\nuse-ipv6=no\n"
                        << "allow-interfaces=" << side.link << "\nenable-dbus=yes\n"
                        << "ratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                        << "[wide-area]\nenable-wide-area=no\n"
                        << "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    // The daemon keeps its pid file and socket under /run; a private /run
    // in a mount namespace of its own keeps the two daemons (and any of the
    // machine) apart.
    const std::string log = (dir / (side.ns + "-avahi.log")).string();
    side.mdns_daemon = std::make_unique<Process>(
        std::vector<std::string>{"ip", "netns", "exec", side.ns, "unshare", "-m", "--propagation",
                                 "private", "sh", "-c",
                                 "mount -t tmpfs tmpfs /run && exec avahi-daemon -f " + conf +
                                     " --no-drop-root --no-chroot --no-rlimits --no-proc-title"},
        std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + side.bus}, log);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      if (text.find("Server startup complete") != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    std::ifstream in(log);
    problem = "FAILED: the avahi-daemon of " + side.ns + " did not start: " +
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return false;
  }
};

class DiscoveryNetns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lan_ = new Lan; }
  static void TearDownTestSuite() {
    delete lan_;
    lan_ = nullptr;
  }
  void SetUp() override {
    if (lan_->problem.starts_with("FAILED")) FAIL() << lan_->problem;
    if (!lan_->problem.empty()) GTEST_SKIP() << lan_->problem;
  }
  static Lan* lan_;
};
Lan* DiscoveryNetns::lan_ = nullptr;

Fingerprint fingerprint_of(uint8_t byte) {
  std::array<uint8_t, 32> bytes;
  bytes.fill(byte);
  return Fingerprint(bytes);
}

json found(const std::string& computer, const std::string& address, const std::string& groups) {
  return to_json(FoundHost{computer, address, groups});
}

// Gtest runs the tests in this order; nobody announces before this one.
TEST_F(DiscoveryNetns, NobodyThereGivesAnEmptyListAfterTheWholeWindow) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(lan_->browse_from(lan_->b, 1500ms), "[]");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
}

TEST_F(DiscoveryNetns, TheNamespacesHaveNoOtherLink) {
  for (const Side* s : {&lan_->a, &lan_->b}) {
    const std::string links = output_of({"ip", "-n", s->ns, "-o", "link", "show"});
    EXPECT_EQ(std::count(links.begin(), links.end(), '\n'), 2) << links;
    EXPECT_NE(links.find(": lo:"), std::string::npos) << links;
    EXPECT_NE(links.find(": " + s->link + "@"), std::string::npos) << links;
  }
  // Neither end is left in this namespace.
  EXPECT_TRUE(run({"ip", "link", "show", lan_->a.link}).has_value());
  EXPECT_TRUE(run({"ip", "link", "show", lan_->b.link}).has_value());
}

TEST_F(DiscoveryNetns, AnAnnouncedHostIsFoundOnceWithItsAddressGroupsAndNameAndGoneOnceWithdrawn) {
  struct Case {
    const Side* host;
    const Side* browser;
    const char* computer;  // the announcing computer's host name
    uint16_t port;
    uint8_t fp;
  };
  const Case cases[] = {
      {&lan_->a, &lan_->b, "Office Den.local", 7421,
       0x3c},  // host name Office-Den.local., records of its own
      {&lan_->b, &lan_->a, "Kitchen-PC", 7422, 0xd7},  // the daemon's own name, in other letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computer);
    const Fingerprint fp = fingerprint_of(c.fp);
    auto host = lan_->peer(*c.host, "announce",
                           {"VK_PEER_PORT=" + std::to_string(c.port), "VK_PEER_FP=" + fp.hex(),
                            std::string("VK_PEER_HOSTNAME=") + c.computer});
    const std::string full_name = instance_name(fp) + "._vornkettle._tcp.local.";
    ASSERT_EQ(host->line(), "started " + full_name);

    // The two properties in their order, the name exactly as the computer
    // gives it.
    auto txt = lan_->peer(*c.browser, "txt", {"VK_PEER_NAME=" + full_name});
    EXPECT_EQ(txt->line(), "computer=" + computer_name_from(c.computer) + "|fp=" + fp.hex());

    const json expected =
        json::array({found(computer_name_from(c.computer),
                           c.host->address + ":" + std::to_string(c.port), fp.display_groups())});
    EXPECT_EQ(lan_->browse_from(*c.browser, 2500ms), expected.dump());

    host->close_input();
    ASSERT_EQ(host->line(), "withdrawn");
    EXPECT_EQ(lan_->browse_from(*c.browser, 2000ms), "[]");
  }
}

TEST_F(DiscoveryNetns, ServicesWithoutFpOrAUsableAddressAreLeftOutAndTheRestSortedByteByByte) {
  auto service = [](const std::string& name, json host, json addresses, int port, json txt) {
    return json{
        {"name", name}, {"host", host}, {"addresses", addresses}, {"port", port}, {"txt", txt}};
  };
  const std::string fp = "fp=";
  const json services = json::array({
      service("Plain alpha", nullptr, json::array(), 7001,
              {"computer=alpha", fp + fingerprint_of(1).hex()}),
      service("Upper Beta", nullptr, json::array(), 7002,
              {"computer=Beta", fp + fingerprint_of(2).hex()}),
      service("Lower beta", nullptr, json::array(), 7003,
              {"computer=beta", fp + fingerprint_of(3).hex()}),
      service("No fp", nullptr, json::array(), 7004, {"computer=nofp"}),
      service("Link-local only", "ll-only.local", {"169.254.7.7"}, 7005,
              {"computer=ll", fp + fingerprint_of(5).hex()}),
      service("Loopback and link-local", "ll-and-lo.local", {"127.0.0.9", "169.254.8.8"}, 7006,
              {"computer=lo", fp + fingerprint_of(6).hex()}),
      service("Three addresses", "three.local", {"203.0.113.5", "192.168.1.20", "10.0.0.7"}, 7007,
              {"computer=three", fp + fingerprint_of(7).hex()}),
      service("No computer", "den.local", {"10.77.0.1"}, 7008, {fp + fingerprint_of(8).hex()}),
      service("Twin one", nullptr, json::array(), 7009,
              {"computer=twin", fp + fingerprint_of(9).hex()}),
      service("Twin two", nullptr, json::array(), 7009,
              {"computer=twin", fp + fingerprint_of(9).hex()}),
      service("Bad fp", nullptr, json::array(), 7010, {"computer=badfp", "fp=not-a-fingerprint"}),
      service("Empty computer", "blank.local", {"10.77.0.1"}, 7011,
              {"computer=", fp + fingerprint_of(11).hex()}),
  });
  auto publisher = lan_->peer(lan_->a, "publish", {"VK_PEER_SERVICES=" + services.dump()});
  ASSERT_EQ(publisher->line(), "published");

  const std::string a = lan_->a.address;
  const json expected = json::array({
      found("", "10.77.0.1:7011", fingerprint_of(11).display_groups()),
      found("Beta", a + ":7002", fingerprint_of(2).display_groups()),
      found("alpha", a + ":7001", fingerprint_of(1).display_groups()),
      found("badfp", a + ":7010", ""),
      found("beta", a + ":7003", fingerprint_of(3).display_groups()),
      found("den", "10.77.0.1:7008", fingerprint_of(8).display_groups()),
      found("three", "10.0.0.7:7007", fingerprint_of(7).display_groups()),
      found("twin", a + ":7009", fingerprint_of(9).display_groups()),
  });
  EXPECT_EQ(lan_->browse_from(lan_->b, 2500ms), expected.dump());
}

TEST_F(DiscoveryNetns, AnnouncingFailsQuietlyWithoutAnAddressOrWithoutADaemon) {
  const std::string fp = "VK_PEER_FP=" + fingerprint_of(0x42).hex();
  // A namespace of its own with nothing but a loopback link.
  Process lonely({"unshare", "-n", self()}, {"VK_DISCOVERY_PEER=announce", "VK_PEER_PORT=7420", fp,
                                             "DBUS_SYSTEM_BUS_ADDRESS=" + lan_->a.bus});
  EXPECT_EQ(lonely.line(), "failed This computer has no network address to announce.");
  EXPECT_EQ(lonely.wait(), 0);

  auto no_daemon = lan_->peer(lan_->a, "announce", {"VK_PEER_PORT=7420", fp},
                              "unix:path=" + (lan_->dir / "nobody-listens").string());
  EXPECT_EQ(no_daemon->line(), "failed Daemon not running");
  EXPECT_EQ(no_daemon->wait(), 0);
}

}  // namespace
}  // namespace vk::net::discovery
