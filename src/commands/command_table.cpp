#include "commands/command_table.h"

#include "commands/failure.h"

namespace vk::commands {

// A local command answers every failure with its text, the opening of the
// budget alone with an object.
models::OrderedJson failure_of_current_exception() noexcept {
  try {
    Failure failure = current_failure();
    if (failure.kind == Failure::Kind::Opening) return std::move(failure.object);
    return std::move(failure.text);
  } catch (...) {
    // Building the reply itself failed (memory).
    return nullptr;
  }
}

}  // namespace vk::commands
