#include "commands/command_table.h"

#include "base/error.h"
#include "commands/init_error.h"

namespace vk::commands {

// Every module error type derives from base::Error, whose what() is its
// display text and passes unchanged; InitError alone answers an object. A
// failure without a display text is an internal error, and so is a reader's
// DecodeError that no command worded.
models::OrderedJson failure_of_current_exception() noexcept {
  try {
    try {
      throw;
    } catch (const InitError& e) {
      return e.to_json();
    } catch (const models::DecodeError& e) {
      return texts::internal_error(e.what());
    } catch (const base::Error& e) {
      return e.display_text();
    } catch (const std::exception& e) {
      return texts::internal_error(e.what());
    } catch (...) {
      return texts::internal_error("unknown failure");
    }
  } catch (...) {
    // Building the reply itself failed (memory).
    return nullptr;
  }
}

}  // namespace vk::commands
