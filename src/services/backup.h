// The backup service: making a backup of the open budget, writing it to a
// file, reporting a file's metadata, proposing a file name and restoring a
// file into the open budget. The document and BackupError are those of
// backup_document.h and backup_error.h; the service keeps nothing between
// calls and starts no thread.
//
// A backup is complete: every account, category and recurring item,
// deactivated ones included; every transaction (split parts and both halves
// of transfers); the active budgets; the active and paused goals; every
// stored category rule. Accounts carry their derived balance (their
// starting balance where money amounts cannot hold the derived one, so
// that a backup never fails on a balance). Making one
// takes the connection lock once for each of its seven reads, so it is not
// one snapshot of the budget.
#pragma once

#include <filesystem>

#include "base/environment.h"
#include "database/database.h"
#include "services/backup_document.h"
#include "services/backup_error.h"

namespace vk::services::backup {

// The budget as a document, metadata made after the reads (version "1.0",
// app version "1.1.0", created_at now). A failed read is BackupError
// (Database) and nothing further is read.
BackupData create_backup(database::Database& db);

// create_backup, then writes the document to `path` atomically (see
// write_backup_text); the path is not examined here, the caller guards it.
// Returns the written backup's metadata. No file is touched when making the
// backup fails.
BackupMetadata export_backup_to_file(database::Database& db, const std::filesystem::path& path);

// Reads and parses the file (no version rule) and returns its metadata as
// it stands. BackupError (Io, Serialization).
BackupMetadata get_backup_info(const std::filesystem::path& path);

// The user's documents folder (or "." when there is none) joined with
// backup_file_name(now). Creates and tests nothing; never fails.
std::filesystem::path get_default_backup_path(const base::Environment& env);

// Reads and parses the file, refuses a version other than exactly "1.0"
// (VersionMismatch, nothing written), then restores it under one hold of
// the connection lock (restore_backup). Returns the file's metadata; a
// restore that failed or collected messages is BackupError (Database) with
// the DatabaseError's text.
BackupMetadata import_backup_from_file(database::Database& db, const std::filesystem::path& path);

// The restore proper, on a connection whose lock the caller holds. Adds to
// the budget and never changes or removes a stored row. Lists in this order:
// categories (parents before their sub-categories), accounts, budgets,
// recurring items, goals, transactions (split parents before their parts),
// category rules; each list is one SQLite transaction. An element that does
// not convert to its record adds "<Kind> parse error: ..."; a record whose
// id is already stored is skipped silently; any other failure to create it
// adds "<Kind> '<label>': <store error>" and the restore goes on; an
// account, budget or transaction after which an account's balance or a
// total of the budget could not be read is such a failure
// (repository::BalanceGuard). A store
// failure that ends the open transaction (or its commit failing) rolls that
// list back and is thrown as it is. With messages collected it throws
// DatabaseError::InvalidData "Backup imported with N errors: m1; m2; ...",
// the rows stored staying. Every restored row starts at row version 1 and
// rules are stored as rules that are not the user's own. An account record
// without a starting_balance member (documents older than that member) is
// stored with its balance as the starting balance. Categories whose parents
// form a cycle are restored all the same: the first of the cycle met keeps
// no parent, which adds the message "Category '<name>': restored without
// its parent, which would have made it its own subcategory". A category
// whose parent the budget does not hold by its turn (not in the file, or
// refused) is stored without it ("... restored without its parent, which is
// missing"), and split parts likewise: a cycle of split parents is broken
// ("Transaction '<description>': restored without its split parent, which
// would have made it a part of itself") and a missing split parent cleared
// ("... restored without its split parent, which is missing"), so no
// transaction is lost to a broken link. Nothing is lost to a length
// either: a text longer than its field holds is stored cut to the limit on
// a character boundary ("<Kind> '<label>': restored with its <field> cut to
// <limit> characters"; a label that long is shown cut), and a record whose
// id has more than models::kMaxIdChars characters, which no command could
// name, is stored under a new id derived from the old one, every reference
// of the file to it carried over ("... restored under a new id, as its own
// was longer than 200 characters"). These repairs are listed only for the
// records they let in, so a second restore of the same file adds nothing.
void restore_backup(database::Connection& connection, const BackupData& data);

}  // namespace vk::services::backup
