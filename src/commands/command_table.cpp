#include "commands/command_table.h"

#include "base/error.h"
#include "commands/init_error.h"
#include "commands/password_lock_frame.h"
#include "commands/path_guard.h"
#include "database/database_error.h"
#include "models/decimal.h"
#include "services/analysis_error.h"
#include "services/backup_error.h"
#include "services/encryption_error.h"
#include "services/importer/import_error.h"
#include "services/notifier.h"

namespace vk::commands {

// The error types whose what() is written for the user pass unchanged: the
// ones that derive from base::Error (Refusal, ...) and, until they derive
// from it too, the module error types listed here.
models::OrderedJson failure_of_current_exception() noexcept {
  try {
    try {
      throw;
    } catch (const InitError& e) {
      return e.to_json();
    } catch (const CommandError& e) {
      return e.what();
    } catch (const database::DatabaseError& e) {
      return e.what();
    } catch (const services::EncryptionError& e) {
      return e.what();
    } catch (const services::importer::ImportError& e) {
      return e.what();
    } catch (const PathError& e) {
      return e.what();
    } catch (const PasswordLockNotLoaded& e) {
      return e.what();
    } catch (const services::BackupError& e) {
      return e.what();
    } catch (const services::AnalysisError& e) {
      return e.what();
    } catch (const models::DecimalError& e) {
      return e.what();
    } catch (const services::NotificationError& e) {
      return e.what();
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
