// The import commands: statement import: columns, preview, import.
//
// Every path goes through the path guard first and the commands use the
// resolved path it returns. detect_import_columns and preview_import never
// touch the database slot, so they work before a budget is open;
// import_transactions reads its whole file before it takes the slot.
#include <string>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/path_guard.h"
#include "services/importer/importer.h"
#include "services/importer/statement_import.h"

namespace vk::commands {

namespace local {

namespace importer = services::importer;

std::vector<std::string> detect_import_columns(AppState& state, const std::string& path) {
  return importer::detect_columns(validate_path(path, state.environment()));
}

std::vector<importer::RawTransaction> preview_import(AppState& state, const std::string& path,
                                                     const importer::ImportMapping& mapping) {
  return importer::preview_import(validate_path(path, state.environment()), mapping);
}

// Answers the ImportResult's JSON form, written while the rows are stored.
models::OrderedJson import_transactions(const AppHandle& app, const std::string& path,
                                        const std::string& account_id,
                                        const importer::ImportMapping& mapping) {
  AppState& state = *app.state;
  // The rows the reader left out come along, to be reported in `errors`.
  const auto rows = importer::import_file(validate_path(path, state.environment()), mapping,
                                          importer::Dropped::Report);
  return run_local(state, [&](database::Connection& c) {
    return importer::import_rows_reply(c, rows, account_id, mapping.date_format, app.reply_forms);
  });
}

}  // namespace local

CommandTable import_commands() {
  return {
      sync_command<&local::detect_import_columns>("detect_import_columns", "path").reads(),
      sync_command<&local::preview_import>("preview_import", "path", "mapping").reads(),
      sync_command<&local::import_transactions>("import_transactions", "path", "accountId",
                                                "mapping")
          .replies<services::importer::ImportResult>(),
  };
}

}  // namespace vk::commands
