#include "commands/ops_import.h"

#include "database/repository/categories_store.h"
#include "database/repository/savepoint.h"
#include "services/categorizer.h"
#include "services/importer/import_error.h"
#include "services/importer/row_parser.h"
#include "services/transaction_inserter.h"

namespace vk::commands {

namespace import_transactions {

namespace {

// Whether the account already holds a transaction with the identity. An
// identity names a statement row, not a transaction: the same statement
// imported into another account is new there.
class KnownIdentities {
 public:
  KnownIdentities(database::Connection& connection, const std::string& account_id)
      // "+account_id" keeps SQLite on the identity index: by the account's
      // own index every lookup would walk all of the account's rows.
      : st_(connection.prepare("SELECT 1 FROM transactions WHERE imported_id = ?1 AND "
                               "+account_id = ?2 LIMIT 1")) {
    st_.bind(2, account_id);
  }
  bool contains(const std::string& identity) {
    st_.bind(1, identity);
    const bool found = st_.step();
    st_.reset();
    return found;
  }

 private:
  database::Statement st_;
};

}  // namespace

services::importer::ImportResult db_work(database::Connection& connection,
                                         const std::vector<services::importer::RawTransaction>& rows,
                                         const std::string& account_id,
                                         std::string_view date_format) {
  namespace importer = services::importer;
  const services::Categorizer categorizer(database::repository::get_category_rules(connection));

  importer::ImportResult result;
  std::vector<models::Transaction> parsed;
  parsed.reserve(rows.size());
  for (const auto& row : rows) {
    try {
      parsed.push_back(importer::parse_transaction(row, account_id, date_format));
    } catch (const importer::ImportError& e) {
      result.errors.push_back(std::string("Row error: ") + e.what());
    }
  }
  importer::disambiguate_import_ids(parsed);

  database::repository::Savepoint unit(connection, "import_rows");
  KnownIdentities known(connection, account_id);
  services::TransactionInserter inserter(connection);
  for (auto& t : parsed) {
    if (t.imported_id && known.contains(*t.imported_id)) {
      ++result.skipped_duplicates;
      continue;
    }
    if (!t.category_id) t.category_id = categorizer.categorize(t);
    inserter.insert(t);
    result.imported.push_back(std::move(t));
  }
  unit.release();
  return result;
}

}  // namespace import_transactions

}  // namespace vk::commands
