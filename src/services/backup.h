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
#include "services/backup_file.h"

namespace vk::services::backup {

// The budget as a document, metadata made after the reads (version "1.0",
// app version "1.1.0", created_at now). A failed read is BackupError
// (Database) and nothing further is read.
BackupData create_backup(database::Database& db);

// create_backup, then writes the document to `path` atomically (see
// write_backup_text); the path is not examined here, the caller guards it.
// Returns the written backup's metadata. No file is touched when making the
// backup fails, or when the document is larger than max_bytes, the most a
// restore reads (BackupError Io), so every file written can be restored.
BackupMetadata export_backup_to_file(database::Database& db, const std::filesystem::path& path,
                                     uint64_t max_bytes = kMaxBackupBytes);

// Reads the file through (no version rule) and returns its metadata as it
// stands; no record is built. BackupError (Io, Serialization), as a
// restore of the file would refuse it.
BackupMetadata get_backup_info(const std::filesystem::path& path,
                               uint64_t max_bytes = kMaxBackupBytes);

// The user's documents folder (or "." when there is none) joined with
// backup_file_name(now). Creates and tests nothing; never fails.
std::filesystem::path get_default_backup_path(const base::Environment& env);

// Reads and parses the file, refuses a version other than exactly "1.0"
// (VersionMismatch, nothing written), then restores it under one hold of
// the connection lock (restore_backup). Returns the file's metadata with
// the restore's list of changes; a restore that failed or left a record
// out is BackupError (Database) with the DatabaseError's text.
//
// The file is read as it arrives (backup_reader.h): through once to check
// it, then each list element again when its turn comes, so the restore
// holds a small entry per record rather than the file or its records.
RestoreReport import_backup_from_file(database::Database& db, const std::filesystem::path& path,
                                      uint64_t max_bytes = kMaxBackupBytes);

// The restore proper, on a connection whose lock the caller holds. Adds to
// the budget and never changes or removes a stored row. Lists in this order:
// categories (parents before their sub-categories), accounts, budgets,
// recurring items, goals, transactions (split parents before their parts),
// category rules; each list is one SQLite transaction.
//
// It keeps what it can and says what it changed. Each message names its
// record as "<Kind> '<label>' (item N of <list>): ...", N counting from 1
// in the file's list. Returned (the restore succeeds) are the changes made
// to let records in:
//  - a member whose value the record cannot take is given its default (an
//    optional one left out): "restored with its is_active at its default:
//    <reader's message>"; members without which the record would be another
//    one (its id, its money, dates and type, the account or category it
//    belongs to) have no default, and a record at fault in one, or missing
//    a required member, is left out ("<Kind> parse error (item N of <list>,
//    '<label>'): ...");
//  - a link to a record the budget does not hold is dropped: a category's
//    parent, a transaction's or recurring item's category, a goal's
//    account, a transfer's other account, a split parent;
//  - a cycle of category parents or split parents is broken at its first
//    record met;
//  - a transfer the file does not hold exactly two halves of keeps what
//    each half did to its own account: a transfer out becomes an expense,
//    one in an income, its pair and other account dropped;
//  - a text longer than its field holds is cut to the limit on a character
//    boundary; a record id, transfer pair id or import key of more than
//    models::kMaxIdChars characters is replaced by one derived from it
//    (every reference of the file to a renamed record carried over), and
//    a recurring link that long is dropped.
// These are listed only for the records they let in, so a second restore
// of the same file adds and lists nothing.
//
// Left out, and listed, are: a record that cannot be read; one whose
// account (transactions, recurring items) or category (budgets, rules) the
// budget does not hold; a later record of the file with the id of an
// earlier one; one the store refuses, such as a transaction after which
// an account's balance or a total of the budget could not be read
// (repository::BalanceGuard, on each account's final balance, whatever the
// file's order). A record whose id is already stored is skipped silently.
// With any record left out it throws DatabaseError::InvalidData "Backup
// imported with N errors: m1; m2; ..." (every message), the rows stored
// staying. A store failure that ends the open transaction (or its commit
// failing) rolls the restore back and is thrown as it is. Every restored row
// starts at row version 1 and rules are stored as rules that are not the
// user's own. An account record without a starting_balance member
// (documents older than that member) is stored with its balance as the
// starting balance.
//
// The whole restore is one unit: a failure that stops it (the store's, or
// the file found changed) throws with nothing of it stored.
//
// The lists are read element by element, each twice (see the list's
// plan in backup_restore.cpp), so what a restore holds is a small entry
// for each record, not the records.
std::vector<std::string> restore_backup(database::Connection& connection, BackupLists& lists);
std::vector<std::string> restore_backup(database::Connection& connection, const BackupData& data);

}  // namespace vk::services::backup
