// The sharing commands: the work of the router boundary_invoke and of the
// hosting and joining commands, each one function over the application's
// state, and the command rows that run them.
//
// Every function here blocks (network connections, joining threads, the
// browse window) and so runs only on a worker thread: each row is an
// asynchronous command, which the dispatcher starts as a task of its own.
// Success values are as listed per function; failure is a SharingError (or
// a store's DatabaseError) whose text is one plain sentence. A row answers
// its body's failure as every local command does
// (commands::failure_of_current_exception): a refusal of the boundary or the
// client becomes its sentence, a module error keeps its display text,
// anything else becomes "vornKettle hit an internal error: " and its
// description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "boundary/request.h"
#include "boundary/response.h"
#include "commands/app_handle.h"
#include "commands/app_state.h"
#include "commands/command_table.h"
#include "commands/value_kind.h"
#include "models/record_codec.h"
#include "net/client.h"
#include "net/discovery.h"
#include "net/host.h"
#include "net/multi_user.h"

namespace vk::net {

inline constexpr uint16_t kDefaultHostingPort = 7420;

// What a computer shares on and how long it waits; the program's defaults,
// changed only by tests (a loopback listener, no announcement, short waits).
// Set before the first sharing command; read without a lock.
struct SharingOptions {
  std::string listen_ip = "0.0.0.0";
  bool announce = true;
  host::HostOptions host;
  client::Limits limits;
  std::chrono::steady_clock::duration relay_wait = std::chrono::seconds(25);
};
SharingOptions& sharing_options(commands::AppState& state);

// The port argument of start_hosting: a whole number from 0 to 65535.
struct PortNumber {
  uint16_t value = 0;
};

struct PairRequest {
  std::string address;
  std::string code;
  std::string label;
  static const models::FieldTable<PairRequest>& fields();
};

struct ConnectRequest {
  std::string login;
  std::string password;
  std::optional<std::string> address;
  static const models::FieldTable<ConnectRequest>& fields();
};

// The texts of the sharing commands.
namespace texts {
inline constexpr const char* kAlreadyHosting = "This computer is already hosting.";
inline constexpr const char* kJoinedElsewhere =
    "This computer is connected to someone else's budget. Disconnect before hosting your own.";
inline constexpr const char* kPortZero =
    "Choose a port between 1 and 65535, or leave it blank for the default.";
inline constexpr const char* kHostFirst = "Start hosting before pairing another computer.";
inline constexpr const char* kHostingNoPair =
    "This computer is hosting its own budget. Stop hosting before joining another.";
inline constexpr const char* kHostingNoConnect =
    "This computer is hosting its own budget. Stop hosting before connecting to another.";
inline constexpr const char* kNotPaired =
    "This computer has not been paired with a host yet. Pair it first.";
inline constexpr const char* kTokenMissing =
    "This computer's pairing with that host could not be found in the system keychain. Unlock the "
    "keychain and try again, or forget the host and pair again.";
inline constexpr const char* kLostSuffix =
    " Nothing here can be shown until you sign in again from Sharing.";
inline constexpr const char* kConnectionLost = "The connection to the host was lost.";
// A write whose connection failed after it was sent: it may have been
// saved, and a person who enters it again must look first.
inline constexpr const char* kMayHaveBeenSaved =
    "The connection to the computer hosting the budget ended before it confirmed this change, so "
    "it may have been saved. Sign in again from Sharing and check whether it is there before "
    "entering it again.";
inline constexpr const char* kHostSilent =
    "The connection to the computer hosting the budget was lost: it stopped answering.";
inline constexpr const char* kLeftBeforeAnswer =
    "This computer disconnected from the computer hosting the budget before it answered.";
}  // namespace texts

// The router. An operation the registry does not know is answered at once
// with unknown_command (nothing is sent anywhere). While joined, the host
// answers, under the connection's own lock (Joined::exchanging), never the
// client field's; a connection found broken ends the joined state (the
// lost state, with the failure's sentence as the reason), unless this
// computer left meanwhile, which fails with kLeftBeforeAnswer and changes
// nothing more. With a
// lost reason kept, fails with the reason and kLostSuffix. Otherwise it runs
// in this computer's own boundary as the local owner ("Database not
// initialized" when no budget is open). A write whose connection failed
// after its request left fails with kMayHaveBeenSaved in place of the
// failure's own sentence (which may say the connection closed, as though
// nothing had happened). `forms` are the texts the caller
// reads of a value written ahead of time (commands::AppHandle::reply_forms).
boundary::Response invoke_on(commands::AppState& state, boundary::Request request,
                             models::WrittenForms forms);

// Hosting.
HostingStatus start_hosting_on(commands::AppState& state, std::optional<uint16_t> port);
HostingStatus stop_hosting_on(commands::AppState& state);
std::string open_pairing_on(commands::AppState& state);
void close_pairing_on(commands::AppState& state);

// Joining.
std::vector<discovery::FoundHost> discover_on(commands::AppState& state);
HostingStatus pair_on(commands::AppState& state, const PairRequest& request);
HostingStatus connect_on(commands::AppState& state, const ConnectRequest& request);
// Never waits for an exchange in flight: it cuts it.
HostingStatus disconnect_on(commands::AppState& state);
HostingStatus forget_on(commands::AppState& state);

// boundary_invoke and the ten hosting and joining commands.
commands::CommandTable sharing_commands();

}  // namespace vk::net

namespace vk::models {
template <>
struct Kind<vk::net::PortNumber> {
  static vk::net::PortNumber decode(const Json& v);
  static OrderedJson encode(const vk::net::PortNumber& p) { return p.value; }
};
template <>
struct ShapeOf<vk::net::PortNumber> {
  static constexpr Shape value{Shape::Of::Integer};
};
}  // namespace vk::models

namespace vk::commands {
// Read as a number: the interface sends a port as one.
template <>
struct ValueKind<vk::net::PortNumber> {
  static std::string name() { return "number"; }
};
}  // namespace vk::commands
