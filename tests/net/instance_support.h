// A program instance as the sharing commands see it: an application state
// over a data folder of its own with its budget open, hosting (when asked)
// on the loopback address it is given and announcing nothing, and the
// sharing commands called as their command rows call them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "boundary/boundary_error.h"
#include "boundary/local_boundary.h"
#include "boundary/people.h"
#include "commands/app_state.h"
#include "commands/commands_support.h"
#include "database/settings_store.h"
#include "net/sharing.h"
#include "support/loopback_port.h"
#include "support/temp_dir.h"

namespace vk::net::testing {

class Instance {
 public:
  explicit Instance(std::string listen_ip = "127.0.0.1")
      : state_(commands::testing::data_dir_env(dir_.path())) {
    state_.init_database();
    boundary::local_boundary(state_);
    multi_user(state_);
    SharingOptions& options = sharing_options(state_);
    options.listen_ip = std::move(listen_ip);
    options.announce = false;
  }
  ~Instance() {
    stop_hosting_on(state_);
    disconnect_on(state_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  commands::AppState& state() { return state_; }
  database::Database& db() { return *state_.database(); }

  // Starts hosting on a free port and answers it.
  uint16_t host() {
    const uint16_t port = vk::testing::free_loopback_port();
    start_hosting_on(state_, port);
    return port;
  }
  // A person who may sign in from another computer, password "Secret123".
  void person(const std::string& login, const std::string& name) {
    boundary::people::NewPerson p{login, name, "Secret123", false, {}};
    boundary::people::create_user(db(), boundary::Actor::local_owner(), p);
  }
  std::optional<std::string> setting(const char* key) {
    return db().with_connection(
        [&](database::Connection& c) { return database::repository::get_setting(c, key); });
  }

 private:
  vk::testing::TempDir dir_;
  commands::AppState state_;
};

// The sentence a sharing command fails with; "(no refusal)" when it succeeds.
template <class F>
std::string refusal_of(F&& call) {
  try {
    call();
  } catch (const boundary::BoundaryError& e) {
    return e.sentence();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no refusal)";
}

}  // namespace vk::net::testing
