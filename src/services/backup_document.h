// The backup document: one JSON file holding the budget's records of seven
// kinds and a block of metadata.
//
// Written form: UTF-8 (characters outside ASCII as they are), pretty-printed
// with two spaces per level, no line break after the closing brace; the
// top-level members in the order metadata, accounts, transactions,
// categories, budgets, recurring, goals, category_rules; the metadata
// members in their declared order; inside each record the keys in ascending
// byte order (records pass through a sorted JSON value).
//
// Read form: one JSON value and nothing after it but white space; the top
// level an object holding all eight members, metadata an object holding all
// six of its members (three texts, three non-negative integers), each list
// an array whose elements may be any JSON value (a restore converts them
// later). Other members are ignored; a member named twice anywhere, a
// missing or ill-typed member and malformed JSON are refused with
// BackupError (Serialization). Neither the version nor the counts are
// checked here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::services {

// The format version this program writes and restores.
inline constexpr const char* kBackupVersion = "1.0";
inline constexpr const char* kBackupAppVersion = "1.1.0";

struct BackupMetadata {
  std::string version;
  std::string created_at;  // RFC 3339, stored form (ends in +00:00)
  std::string app_version;
  uint64_t account_count = 0;
  uint64_t transaction_count = 0;
  uint64_t category_count = 0;

  bool operator==(const BackupMetadata&) const = default;
  static const models::FieldTable<BackupMetadata>& fields();
};

// What a restore answers: the file's metadata as it stands, and each
// change the restore made to let a record in (a text cut, a member at its
// default, a link dropped ...), in the order they arose. A restore that
// left a record out answers with an error instead.
struct RestoreReport {
  std::string version;
  std::string created_at;
  std::string app_version;
  uint64_t account_count = 0;
  uint64_t transaction_count = 0;
  uint64_t category_count = 0;
  std::vector<std::string> changes;

  RestoreReport() = default;
  RestoreReport(const BackupMetadata& m, std::vector<std::string> changed)
      : version(m.version),
        created_at(m.created_at),
        app_version(m.app_version),
        account_count(m.account_count),
        transaction_count(m.transaction_count),
        category_count(m.category_count),
        changes(std::move(changed)) {}
  bool operator==(const RestoreReport&) const = default;
  static const models::FieldTable<RestoreReport>& fields();
};

struct BackupData {
  BackupMetadata metadata;
  std::vector<models::Json> accounts;
  std::vector<models::Json> transactions;
  std::vector<models::Json> categories;
  std::vector<models::Json> budgets;
  std::vector<models::Json> recurring;
  std::vector<models::Json> goals;
  std::vector<models::Json> category_rules;
};

// The text of the file. Throws BackupError (Serialization) when a value
// cannot be written (text that is not UTF-8).
std::string format_backup_document(const BackupData& data);

// Reads the text of a file. Throws BackupError (Serialization).
BackupData parse_backup_document(std::string_view text);

// The keys of the seven lists, in the order they are written.
inline constexpr std::array<const char*, 7> kBackupListKeys = {
    "accounts", "transactions", "categories", "budgets", "recurring", "goals", "category_rules"};
enum class BackupList : size_t {
  Accounts,
  Transactions,
  Categories,
  Budgets,
  Recurring,
  Goals,
  CategoryRules
};
std::vector<models::Json>& list_of(BackupData& data, BackupList list);
const std::vector<models::Json>& list_of(const BackupData& data, BackupList list);

// The seven lists of a document, element by element, wherever they are
// kept: a restore asks for each element when its turn comes. The reference
// element() answers holds until the next call.
class BackupLists {
 public:
  virtual ~BackupLists() = default;
  virtual size_t size(BackupList list) const = 0;
  virtual const models::Json& element(BackupList list, size_t index) = 0;
};

// The lists of a document in memory.
class DocumentLists : public BackupLists {
 public:
  explicit DocumentLists(const BackupData& data) : data_(data) {}
  size_t size(BackupList list) const override { return list_of(data_, list).size(); }
  const models::Json& element(BackupList list, size_t index) override {
    return list_of(data_, list)[index];
  }

 private:
  const BackupData& data_;
};

// The same text piece by piece, for a writer that turns its records into
// JSON one at a time: the head (up to the metadata's closing brace), each
// list in the written order (`element(i)`: the list's i-th record as a
// sorted JSON value), then kBackupTail. Throws as format_backup_document.
std::string format_backup_head(const BackupMetadata& metadata);
void append_backup_list(std::string& out, BackupList list, size_t count,
                        const std::function<models::Json(size_t)>& element);
inline constexpr std::string_view kBackupTail = "\n}";

// Bytes read once from start to end, in pieces: read() fills at most `most`
// bytes of `to` and answers how many, 0 at the end; a failure throws
// (BackupError).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t read(char* to, size_t most) = 0;
  // The size of the pieces worth reading: no more than the source holds,
  // when that is known.
  virtual size_t piece_size() const { return kLargestPiece; }
  static constexpr size_t kLargestPiece = size_t(1) << 20;
};

// parse_backup_document over a source too large to hold: the same refusals
// with the same texts, while no list element is kept (the lists of the
// answer are empty). For naming the fault of a file.
BackupData parse_backup_stream(ByteSource& source);

// One list element as the document reader keeps it (numbers a double would
// change as their literal, a member named twice refused, the nesting
// limit), from its own text. Throws BackupError (Serialization).
models::Json parse_backup_value(std::string_view text);

// "vornkettle_backup_" + the UTC time as %Y%m%d_%H%M%S + ".json".
std::string backup_file_name(const models::Timestamp& at);

}  // namespace vk::services
