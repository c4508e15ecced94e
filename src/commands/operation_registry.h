// Stand-in for the registry of boundary operations until the boundary
// subsystem provides it (its operations, their areas and needed access).
// AppState creates one at start-up and shares it read-only, as it will the
// real registry; it holds nothing yet.
#pragma once

namespace vk::commands {

struct OperationRegistry {};

}  // namespace vk::commands
