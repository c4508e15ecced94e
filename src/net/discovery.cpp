#include "net/discovery.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/defs.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"
#include "boundary/boundary_error.h"
#include "net/addresses.h"
#include "net/computer_name.h"

namespace vk::net::discovery {

namespace {

// The service type as the daemon takes it: without the domain, which the
// daemon adds (".local").
constexpr const char* kDaemonServiceType = "_vornkettle._tcp";
constexpr std::string_view kLocalSuffix = ".local.";
constexpr const char* kNoAddress = "This computer has no network address to announce.";

// ---- the daemon ---------------------------------------------------------

std::string daemon_error(int code) { return avahi_strerror(code); }

// One connection to the daemon with its own event thread. Every call into
// the client happens under the poll's lock (Locked), except from the
// callbacks, which run on the event thread with the lock already held.
class Daemon {
 public:
  using Callback = void (*)(AvahiClient*, AvahiClientState, void*);

  // The connection, or the daemon's error text.
  static std::variant<std::unique_ptr<Daemon>, std::string> connect(Callback on_state,
                                                                    void* context) {
    std::unique_ptr<Daemon> d(new Daemon);
    d->poll_ = avahi_threaded_poll_new();
    if (d->poll_ == nullptr) return daemon_error(AVAHI_ERR_NO_MEMORY);
    int error = 0;
    d->client_ = avahi_client_new(avahi_threaded_poll_get(d->poll_), AvahiClientFlags(0), on_state,
                                  context, &error);
    if (d->client_ == nullptr) return daemon_error(error);
    if (avahi_threaded_poll_start(d->poll_) < 0) return daemon_error(AVAHI_ERR_FAILURE);
    d->running_ = true;
    return d;
  }

  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Stops the event thread first, so no callback runs while the client (and
  // with it every browser, resolver and entry group) is freed.
  ~Daemon() {
    if (running_) avahi_threaded_poll_stop(poll_);
    if (client_ != nullptr) avahi_client_free(client_);
    if (poll_ != nullptr) avahi_threaded_poll_free(poll_);
  }

  AvahiClient* client() const { return client_; }
  std::string last_error() const { return daemon_error(avahi_client_errno(client_)); }

  class Locked {
   public:
    explicit Locked(const Daemon& d) : poll_(d.poll_) { avahi_threaded_poll_lock(poll_); }
    ~Locked() { avahi_threaded_poll_unlock(poll_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    AvahiThreadedPoll* poll_;
  };

 private:
  Daemon() = default;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  bool running_ = false;
};

void ignore_state(AvahiClient*, AvahiClientState, void*) {}
void ignore_group_state(AvahiEntryGroup*, AvahiEntryGroupState, void*) {}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    if (s.ends_with('.')) s.remove_suffix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

struct StringListFree {
  void operator()(AvahiStringList* l) const { avahi_string_list_free(l); }
};

// ---- browsing -----------------------------------------------------------

// What the daemon told us of one service instance on one interface.
struct Heard {
  std::string host_name;
  uint16_t port = 0;
  std::optional<std::string> fp;
  std::optional<std::string> computer;
  uint64_t resolved_at = 0;  // order of the latest resolution
};

using InstanceKey =
    std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string>;  // + name, domain

struct Browse {
  base::Mutex mutex;
  base::CondVar changed;
  bool closed VK_GUARDED_BY(mutex) = false;
  uint64_t resolutions VK_GUARDED_BY(mutex) = 0;
  std::map<InstanceKey, Heard> instances VK_GUARDED_BY(mutex);
  // Every IPv4 address heard for a host name on an interface: from the
  // resolutions and from the address records browsed for the name, since a
  // resolution names only one address and a host may have several.
  std::map<std::pair<AvahiIfIndex, std::string>, std::set<uint32_t>> addresses VK_GUARDED_BY(mutex);
  std::set<std::pair<AvahiIfIndex, std::string>> address_browsers VK_GUARDED_BY(mutex);
  // The context of each address-record browser (the list keeps them put).
  struct Watch {
    Browse* browse;
    std::pair<AvahiIfIndex, std::string> key;
  };
  std::list<Watch> watches VK_GUARDED_BY(mutex);

  void close() {
    base::MutexLock lock(mutex);
    closed = true;
    changed.notify_all();
  }
};

void on_browse_state(AvahiClient*, AvahiClientState state, void* context) {
  if (state == AVAHI_CLIENT_FAILURE) static_cast<Browse*>(context)->close();
}

void on_address_record(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                       const char*, uint16_t, uint16_t type, const void* rdata, size_t size,
                       AvahiLookupResultFlags, void* context) {
  if (event != AVAHI_BROWSER_NEW || type != AVAHI_DNS_TYPE_A || size != 4) return;
  auto* watch = static_cast<Browse::Watch*>(context);
  uint32_t ip = 0;
  std::memcpy(&ip, rdata, 4);
  base::MutexLock lock(watch->browse->mutex);
  watch->browse->addresses[watch->key].insert(ntohl(ip));
}

void on_resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                 AvahiResolverEvent event, const char* name, const char*, const char* domain,
                 const char* host_name, const AvahiAddress* address, uint16_t port,
                 AvahiStringList* txt, AvahiLookupResultFlags, void* context) {
  if (event != AVAHI_RESOLVER_FOUND || name == nullptr || host_name == nullptr) return;
  auto* b = static_cast<Browse*>(context);
  Browse::Watch* watch = nullptr;
  {
    base::MutexLock lock(b->mutex);
    Heard& heard = b->instances[{interface, protocol, name, domain ? domain : ""}];
    heard.host_name = host_name;
    heard.port = port;
    heard.fp = txt_value(txt, "fp");
    heard.computer = txt_value(txt, "computer");
    heard.resolved_at = ++b->resolutions;
    if (address != nullptr && address->proto == AVAHI_PROTO_INET)
      b->addresses[{interface, host_name}].insert(ntohl(address->data.ipv4.address));
    if (b->address_browsers.insert({interface, host_name}).second)
      watch = &b->watches.emplace_back(Browse::Watch{b, {interface, host_name}});
  }
  // On the event thread, with the poll's lock held: the client may be used.
  if (watch != nullptr)
    avahi_record_browser_new(avahi_service_resolver_get_client(resolver), interface, protocol,
                             host_name, AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_A, AvahiLookupFlags(0),
                             on_address_record, watch);
}

void on_browse_event(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                     AvahiBrowserEvent event, const char* name, const char* type,
                     const char* domain, AvahiLookupResultFlags, void* context) {
  auto* b = static_cast<Browse*>(context);
  if (event == AVAHI_BROWSER_FAILURE) {
    b->close();
    return;
  }
  if (event == AVAHI_BROWSER_REMOVE) {
    // A host that withdrew said goodbye, yet the daemon keeps its records a
    // second longer and reports them to a browse started in that second:
    // the removal that follows takes it out again.
    base::MutexLock lock(b->mutex);
    b->instances.erase({interface, protocol, name, domain ? domain : ""});
    return;
  }
  if (event != AVAHI_BROWSER_NEW) return;
  // The resolver stays open, reporting changes, until the client is freed.
  avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name,
                             type, domain, AVAHI_PROTO_INET, AvahiLookupFlags(0), on_resolved, b);
}

std::string strip_local(std::string name) {
  while (name.size() >= kLocalSuffix.size() && name.ends_with(kLocalSuffix))
    name.resize(name.size() - kLocalSuffix.size());
  return name;
}

}  // namespace

// ---- names ----------------------------------------------------------------

std::string instance_name(const Fingerprint& fingerprint) {
  return "vornKettle " + fingerprint.hex().substr(0, 12);
}

std::string host_label(std::string_view computer_name) {
  std::string label;
  for (const char c : computer_name) {
    const bool ascii_alnum =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A character of several UTF-8 bytes becomes one "-": only its lead
    // byte counts, the continuation bytes (10xxxxxx) are skipped.
    if (ascii_alnum)
      label += c;
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      label += '-';
  }
  const size_t begin = label.find_first_not_of('-');
  if (begin == std::string::npos) return std::string(kFallbackHostLabel);
  return label.substr(begin, label.find_last_not_of('-') - begin + 1);
}

std::string host_name(std::string_view computer_name) {
  return host_label(computer_name) + std::string(kLocalSuffix);
}

const models::FieldTable<FoundHost>& FoundHost::fields() {
  using models::field;
  static const models::FieldTable<FoundHost> s{
      "FoundHost",
      {field("computer", &FoundHost::computer), field("address", &FoundHost::address),
       field("fingerprint_groups", &FoundHost::fingerprint_groups)}};
  return s;
}

nlohmann::ordered_json to_json(const FoundHost& host) { return models::encode(host); }

nlohmann::ordered_json to_json(const std::vector<FoundHost>& hosts) {
  return models::encode(hosts);
}

std::string browse_failure_sentence(std::string_view failure) {
  return "Could not look for computers on this network (" + std::string(failure) +
         "). Type the host's address instead.";
}

// ---- announcing -----------------------------------------------------------

struct Advertisement::State {
  std::unique_ptr<Daemon> daemon;
  AvahiEntryGroup* group = nullptr;
  std::string full_name;
};

Advertisement::Advertisement(std::unique_ptr<State> state) : state_(std::move(state)) {}
Advertisement::Advertisement(Advertisement&&) noexcept = default;
Advertisement& Advertisement::operator=(Advertisement&&) noexcept = default;

Advertisement::~Advertisement() {
  if (!state_) return;
  if (state_->group != nullptr) {
    // Withdrawing: the daemon removes the records and says goodbye on the
    // network; its answer is waited for, whatever it says.
    Daemon::Locked lock(*state_->daemon);
    avahi_entry_group_free(state_->group);
    state_->group = nullptr;
  }
  state_->daemon.reset();
}

const std::string& Advertisement::full_name() const { return state_->full_name; }

std::variant<Advertisement, std::string> Advertisement::start(uint16_t port,
                                                              const Fingerprint& fingerprint) {
  const std::string computer = computer_name();
  const std::vector<addresses::Ipv4Address> ips = addresses::reachable_ips();
  if (ips.empty()) return std::string(kNoAddress);

  auto connected = Daemon::connect(ignore_state, nullptr);
  if (auto* failure = std::get_if<std::string>(&connected)) return std::move(*failure);
  auto state = std::make_unique<State>();
  state->daemon = std::move(std::get<std::unique_ptr<Daemon>>(connected));
  const Daemon& daemon = *state->daemon;

  const std::string instance = instance_name(fingerprint);
  const std::string host = host_name(computer);
  const std::string fp = fingerprint.hex();

  Daemon::Locked lock(daemon);
  AvahiEntryGroup* group = avahi_entry_group_new(daemon.client(), ignore_group_state, nullptr);
  if (group == nullptr) return daemon.last_error();
  state->group = group;

  // The list keeps the last entry added in front, and goes out on the wire
  // in the order of adding: "computer" first, then "fp".
  AvahiStringList* txt = avahi_string_list_add_pair(nullptr, "computer", computer.c_str());
  txt = avahi_string_list_add_pair(txt, "fp", fp.c_str());
  std::unique_ptr<AvahiStringList, StringListFree> properties(txt);

  if (avahi_entry_group_add_service_strlst(
          group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), instance.c_str(),
          kDaemonServiceType, nullptr, host.c_str(), port, properties.get()) < 0)
    return daemon.last_error();

  // The host name's own address records. They go out without reverse (PTR)
  // entries, which the daemon already publishes for its own name on these
  // addresses. When the label is the daemon's own host name (mDNS names
  // ignore case), the daemon's records already answer for it: a second
  // owner of that name's records would collide with it as soon as the two
  // address lists differ.
  const char* daemon_host = avahi_client_get_host_name_fqdn(daemon.client());
  if (daemon_host == nullptr || !same_name_ignoring_case(daemon_host, host)) {
    for (const addresses::Ipv4Address ip : ips) {
      AvahiAddress address{};
      address.proto = AVAHI_PROTO_INET;
      address.data.ipv4.address = htonl(ip.value);
      if (avahi_entry_group_add_address(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                        AVAHI_PUBLISH_NO_REVERSE, host.c_str(), &address) < 0)
        return daemon.last_error();
    }
  }

  state->full_name = instance + "." + std::string(kServiceType);

  if (avahi_entry_group_commit(group) < 0) return daemon.last_error();
  return Advertisement(std::move(state));
}

// ---- what a browse heard ----------------------------------------------------

std::optional<std::string> txt_value(AvahiStringList* txt, const char* key) {
  AvahiStringList* entry = avahi_string_list_find(txt, key);
  if (entry == nullptr) return std::nullopt;
  char* k = nullptr;
  char* v = nullptr;
  size_t size = 0;
  if (avahi_string_list_get_pair(entry, &k, &v, &size) < 0) return std::nullopt;
  std::string value = v ? std::string(v, size) : std::string();
  avahi_free(k);
  avahi_free(v);
  return value;
}

std::vector<FoundHost> found_hosts(const std::vector<HeardService>& heard) {
  // One entry per "fp" text; the latest resolution wins.
  std::unordered_map<std::string, FoundHost> table;
  for (const HeardService& h : heard) {
    if (!h.fp) continue;
    // The same filters and order as this computer's own addresses; the
    // list has no interface names, so none is dropped as virtual.
    std::vector<addresses::InterfaceAddress> heard_addresses;
    for (const uint32_t ip : h.addresses)
      heard_addresses.push_back({"", addresses::Ipv4Address{ip}});
    const std::vector<addresses::Ipv4Address> ips = addresses::usable_addresses(heard_addresses);
    if (ips.empty()) continue;

    FoundHost host;
    host.computer = h.computer ? *h.computer : strip_local(h.host_name + ".");
    try {
      host.fingerprint_groups = Fingerprint::from_hex(*h.fp).display_groups();
    } catch (const boundary::BoundaryError&) {
      host.fingerprint_groups.clear();
    }
    host.address = addresses::SocketAddress{ips.front(), h.port}.text();
    table[*h.fp] = std::move(host);
  }

  std::vector<FoundHost> hosts;
  hosts.reserve(table.size());
  for (auto& [fp, host] : table) hosts.push_back(std::move(host));
  std::stable_sort(hosts.begin(), hosts.end(),
                   [](const FoundHost& x, const FoundHost& y) { return x.computer < y.computer; });
  return hosts;
}

// ---- browsing -------------------------------------------------------------

std::variant<std::vector<FoundHost>, std::string> browse(std::chrono::milliseconds window) {
  Browse b;
  auto connected = Daemon::connect(on_browse_state, &b);
  if (auto* failure = std::get_if<std::string>(&connected)) return std::move(*failure);
  std::unique_ptr<Daemon> daemon = std::move(std::get<std::unique_ptr<Daemon>>(connected));

  AvahiServiceBrowser* browser = nullptr;
  {
    Daemon::Locked lock(*daemon);
    browser = avahi_service_browser_new(daemon->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                        kDaemonServiceType, nullptr, AvahiLookupFlags(0),
                                        on_browse_event, &b);
    if (browser == nullptr) return daemon->last_error();
  }

  const auto deadline = std::chrono::steady_clock::now() + window;
  {
    base::MutexLock lock(b.mutex);
    b.changed.wait_until(lock, deadline, [&]() VK_REQUIRES(b.mutex) { return b.closed; });
  }

  {
    Daemon::Locked lock(*daemon);
    avahi_service_browser_free(browser);
  }
  daemon.reset();  // no callback runs after this
  // Nothing else reaches the browse now; its lock is taken all the same, so
  // that what follows reads it as every other reader does.
  base::MutexLock lock(b.mutex);

  std::vector<std::pair<const InstanceKey*, const Heard*>> heard;
  for (const auto& [key, h] : b.instances) heard.push_back({&key, &h});
  std::sort(heard.begin(), heard.end(),
            [](auto& x, auto& y) { return x.second->resolved_at < y.second->resolved_at; });
  std::vector<HeardService> services;
  services.reserve(heard.size());
  for (const auto& [key, h] : heard) {
    HeardService& service = services.emplace_back();
    service.host_name = h->host_name;
    service.port = h->port;
    service.fp = h->fp;
    service.computer = h->computer;
    const auto found = b.addresses.find({std::get<0>(*key), h->host_name});
    if (found != b.addresses.end())
      service.addresses.assign(found->second.begin(), found->second.end());
  }
  return found_hosts(services);
}

}  // namespace vk::net::discovery
