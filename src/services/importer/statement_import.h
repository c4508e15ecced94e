// The database work of a statement import: the rows that the importer has
// already read from the file become transactions of one account.
//
// Runs once under Database::with_connection (the caller holds the
// connection lock). In this order: reads every stored category rule and
// builds one Categorizer of them (the built-in rule table takes no part);
// parses each row in file order, a row that fails adding "Row error: "
// followed by its ImportError text to `errors` and being left out; makes the
// import identities unique within the file; then, for each parsed row in
// order, skips it (counting it in `skipped_duplicates`) when a transaction
// of the same account already carries its identity, else gives it the
// categoriser's category, if any, and creates it.
//
// The new rows go in as one unit, inside the savepoint "import_rows": a
// store failure part-way rolls back every row of this import and is thrown
// as the DatabaseError it was. Rows that fail to parse never stop it.
//
// Large statements: rows are read on several threads (ids and timestamps are
// still drawn in file order), and the connection's page cache is raised for
// the import (64 to 256 MiB by the file's size, bulk_write.cpp) and set back
// afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "models/record_codec.h"
#include "models/written_json.h"
#include "services/importer/import_result.h"
#include "services/importer/raw_transaction.h"

namespace vk::services::importer {

ImportResult import_rows(database::Connection& connection, const RawRows& rows,
                         const std::string& account_id, std::string_view date_format);

// import_rows answered in the reply's JSON form, exactly what
// models::encode(ImportResult) writes for its result, with "imported" a
// written value (models/written_json.h). In the plain form each row's text
// is written as the row is stored and the row is dropped then, so that the
// reply's text is the one large thing held; the window's form is written
// from all the rows at once. `forms` are the texts "imported" carries. The
// reply is dropped if the store fails.
models::OrderedJson import_rows_reply(database::Connection& connection, const RawRows& rows,
                                      const std::string& account_id, std::string_view date_format,
                                      models::WrittenForms forms);

}  // namespace vk::services::importer
