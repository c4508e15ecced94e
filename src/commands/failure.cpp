/*
 * Sorts the exception in flight into a Failure by rethrowing it and letting the first matching
 * handler build the result. Handlers run from particular to general: InitError and DecodeError are
 * also base::Error, so placing that handler earlier would turn both into Stated.
 */
#include "commands/failure.h"

#include <exception>

#include "base/error.h"
#include "commands/command_error.h"
#include "commands/init_error.h"
#include "commands/refusal.h"
#include "database/database_error.h"

namespace vk::commands {

Failure current_failure() {
  using Kind = Failure::Kind;
  try {
    // With no exception being handled, this rethrow ends the program through std::terminate.
    throw;
  } catch (const InitError& e) {
    return Failure{Kind::Opening, e.what(), e.to_json()};
  } catch (const Refusal& e) {
    return Failure{e.kind() == Refusal::Kind::BadRequest ? Kind::Mendable : Kind::Failed, e.what(),
                   nullptr};
  } catch (const database::DatabaseError& e) {
    return Failure{e.refuses_write() ? Kind::Mendable : Kind::Failed, e.what(), nullptr};
  } catch (const models::DecodeError& e) {
    return Failure{Kind::Internal, texts::internal_error(e.what()), nullptr};
  } catch (const base::Error& e) {
    return Failure{Kind::Stated, e.display_text(), nullptr};
  } catch (const std::exception& e) {
    return Failure{Kind::Internal, texts::internal_error(e.what()), nullptr};
  } catch (...) {
    return Failure{Kind::Internal, texts::internal_error("unknown failure"), nullptr};
  }
}

}  // namespace vk::commands
