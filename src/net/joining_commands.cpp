// Joining: find hosts, pair once, sign in, leave, forget the paired host.
// The client calls block (dialling, the host's answers); each command runs
// on a worker thread of its own.
#include <utility>

#include "base/error.h"
#include "boundary/nudge_hook.h"
#include "database/database_error.h"
#include "database/settings_store.h"
#include "net/addresses.h"
#include "net/credentials.h"
#include "net/sharing.h"
#include "net/sharing_error.h"
#include "net/watcher.h"

namespace vk::net {

namespace {

std::string trimmed(std::string_view text) {
  const char* space = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

bool is_running(MultiUser& mu) {
  base::MutexLock hold(mu.running.mutex);
  return mu.running.value != nullptr;
}

// When the watch connection ends on its own, the connection it watched
// for is taken as lost, unless this computer has left or joined again
// since: the reason is kept, and the interface is nudged so that it looks
// now. A joined computer whose host, or the link to it, went away learned
// that only at its next call, 20 seconds later for a silent link.
client::Watcher::OnEnd watch_ended(
    MultiUser& mu, const std::shared_ptr<Joined>& joined,
    std::shared_ptr<const boundary::NudgeHook::NudgeCallback> callback) {
  return [&mu, weak = std::weak_ptr<Joined>(joined), callback = std::move(callback)](
             client::Watcher::End how, const std::string& sentence) {
    std::shared_ptr<Joined> gone = weak.lock();
    if (!gone) return;
    {
      using End = client::Watcher::End;
      base::MutexLock hold(mu.client.mutex);
      if (mu.client.value != gone) return;
      // The reason first: a call that met neither a client nor a reason
      // in between was answered from this computer's own budget.
      mu.lost_reason.put(how == End::Refused  ? sentence
                         : how == End::Silent ? std::string(texts::kHostSilent)
                                              : std::string(texts::kConnectionLost));
      mu.client.value.reset();
    }
    mu.signed_in_as.put(std::nullopt);
    mu.connected_to.put(std::nullopt);
    gone->lose();  // an exchange in flight ends now, with the reason kept
    bool hosting = false;
    {
      base::MutexLock hold(mu.running.mutex);
      hosting = mu.running.value != nullptr;
    }
    // A computer that hosts meanwhile is never left refusing its own budget.
    if (hosting) mu.lost_reason.put(std::nullopt);
    (*callback)(boundary::Mark{});
  };
}

}  // namespace

const models::FieldTable<PairRequest>& PairRequest::fields() {
  static const models::FieldTable<PairRequest> s{
      "PairRequest",
      {models::field("address", &PairRequest::address), models::field("code", &PairRequest::code),
       models::field("label", &PairRequest::label)}};
  return s;
}

const models::FieldTable<ConnectRequest>& ConnectRequest::fields() {
  static const models::FieldTable<ConnectRequest> s{
      "ConnectRequest",
      {models::field("login", &ConnectRequest::login),
       models::field("password", &ConnectRequest::password),
       models::field("address", &ConnectRequest::address)}};
  return s;
}

std::vector<discovery::FoundHost> discover_on(commands::AppState&) {
  auto found = discovery::browse(discovery::kBrowseWindow);
  if (auto* failure = std::get_if<std::string>(&found))
    throw SharingError(discovery::browse_failure_sentence(*failure));
  return std::get<std::vector<discovery::FoundHost>>(std::move(found));
}

HostingStatus pair_on(commands::AppState& state, const PairRequest& request) {
  MultiUser& mu = multi_user(state);
  const SharingOptions& options = sharing_options(state);
  if (is_running(mu)) throw SharingError(texts::kHostingNoPair);
  const addresses::SocketAddress address = addresses::parse_host_address(request.address);
  client::Client connection = client::Client::connect_for_pairing(address, options.limits);
  const std::string captured = connection.fingerprint().hex();

  const std::optional<SavedHost> previous = load_saved_host(state);
  const bool same_host = previous && previous->fingerprint == captured;
  std::optional<std::string> replaces;
  if (same_host) replaces = previous->device_token_of();

  client::PairResult paired = connection.pair_again(request.code, request.label, replaces);

  SavedHost saved;
  saved.address = address.text();
  saved.fingerprint = captured;
  saved.label = trimmed(request.label);
  if (same_host) saved.last_login = previous->last_login;
  saved.keep_token(paired.device_token);
  // The new host is stored before the previous host's token goes, so a
  // failure in between leaves this computer able to sign in to one of them.
  store_saved_host(state, saved);
  if (previous && !same_host) previous->forget_token();
  return status_of(state);
}

HostingStatus connect_on(commands::AppState& state, const ConnectRequest& request) {
  MultiUser& mu = multi_user(state);
  const SharingOptions& options = sharing_options(state);
  if (is_running(mu)) throw SharingError(texts::kHostingNoConnect);
  std::optional<SavedHost> saved = load_saved_host(state);
  if (!saved) throw SharingError(texts::kNotPaired);

  if (request.address && !trimmed(*request.address).empty())
    saved->address = addresses::parse_host_address(*request.address).text();
  const addresses::SocketAddress address = addresses::parse_host_address(saved->address);
  const Fingerprint fingerprint = Fingerprint::from_hex(saved->fingerprint);
  const std::optional<std::string> token = saved->device_token_of();
  if (!token) throw SharingError(texts::kTokenMissing);

  auto connection = std::make_unique<client::Client>(
      client::Client::connect(address, fingerprint, options.limits));
  const client::SignedIn who = connection->sign_in(*token, request.login, request.password);

  auto joined = std::make_shared<Joined>(std::move(*connection));
  std::unique_ptr<client::Watcher> watcher;
  if (who.watch_ticket) {
    if (auto callback = boundary::nudge_hook(state).on_nudge()) {
      try {
        watcher = std::make_unique<client::Watcher>(client::Watcher::start(
            address, fingerprint, *who.watch_ticket,
            [callback](const boundary::Mark& mark) { (*callback)(mark); }, options.limits,
            watch_ended(mu, joined, callback)));
      } catch (const std::exception&) {
        // Joined without a watch connection: the interface's polling still
        // brings the changes.
      }
    }
  }

  saved->last_login = trimmed(request.login);
  if (saved->device_token) saved->keep_token(*saved->device_token);
  store_saved_host(state, *saved);  // on failure the new connections go with this frame

  mu.client.put(std::move(joined));
  mu.watcher.put(std::move(watcher));
  mu.signed_in_as.put(who.display_name);
  const std::string computer = who.host_computer ? trimmed(*who.host_computer) : "";
  mu.connected_to.put(computer.empty() ? saved->address : *who.host_computer);
  mu.lost_reason.put(std::nullopt);
  return status_of(state);
}

HostingStatus disconnect_on(commands::AppState& state) {
  MultiUser& mu = multi_user(state);
  mu.watcher.take();  // its thread joined as it goes
  // An exchange in flight is cut, not waited for; the socket closes when
  // the last holder lets the connection go.
  if (auto joined = mu.client.take()) joined->leave();
  mu.signed_in_as.put(std::nullopt);
  mu.connected_to.put(std::nullopt);
  mu.lost_reason.put(std::nullopt);
  return status_of(state);
}

HostingStatus forget_on(commands::AppState& state) {
  disconnect_on(state);
  if (auto saved = load_saved_host(state)) saved->forget_token();
  auto db = db_of(state);
  try {
    db->with_connection([](database::Connection& c) {
      database::repository::delete_setting(c, kSavedHostSetting);
    });
  } catch (const database::DatabaseError& e) {
    throw SharingError(e.what());
  }
  return status_of(state);
}

}  // namespace vk::net
