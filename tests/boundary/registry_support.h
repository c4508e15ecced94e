// A budget in a temporary folder with the boundary's shared state, and the
// actors the registry and bookkeeping tests run operations as.
#pragma once

#include "support/temp_dir.h"
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "boundary/actor.h"
#include "boundary/dispatch.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "database/database.h"

namespace vk::boundary::testing {

using TempFolder = vk::testing::TempDir;

inline Actor person(std::string id, std::string name, Grants grants) {
  return Actor(std::move(id), std::move(name), false, std::move(grants));
}

struct Budget {
  TempFolder folder;
  database::Database db{folder.path() / "vornkettle.db"};
  SharedState shared;

  Response call(const Registry& registry, const Actor& actor, const std::string& command,
                models::Json args = nullptr) {
    HandlerContext ctx{db, actor, shared};
    return dispatch(registry, ctx, Request{command, std::move(args)});
  }

  // The notices published after seq, as compact JSON texts, as the local
  // owner sees them.
  std::vector<std::string> notices_after(uint64_t seq) const {
    std::vector<std::string> out;
    for (const auto& n : shared.news().catch_up({shared.news().run_id(), seq}, Actor::local_owner()).notices)
      out.push_back(n.to_json().dump());
    return out;
  }
  uint64_t seq() const { return shared.news().current_mark().seq; }
};

}  // namespace vk::boundary::testing
