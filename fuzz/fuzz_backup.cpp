// Backup documents: the reader of a file as it arrives beside the reader of
// a document whole, which must answer alike (the same refusal text, or the
// same metadata and elements); then what a restore does with each list
// element before it touches the store (decode it to its record; a failure
// there is a message of the restore, DecodeError or DecimalError), then the
// document written again from what was read, which must read back alike.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/category_rule.h"
#include "models/decimal.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "models/transaction.h"
#include "services/backup_document.h"
#include "services/backup_error.h"
#include "services/backup_reader.h"
#include "services/importer/text.h"

namespace {

using vk::models::Json;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

template <class R>
void decode_each(const std::vector<Json>& values) {
  for (const auto& v : values) {
    try {
      (void)vk::models::decode<R>(v);
    } catch (const vk::models::DecodeError&) {
    } catch (const vk::models::DecimalError&) {
    }
  }
}

// The reader of a file as it arrives must refuse what the whole-document
// reader refuses, with its text, and read what it reads.
void read_as_it_arrives(std::string_view text) {
  namespace sv = vk::services;
  std::optional<sv::BackupData> whole;
  std::string refusal;
  if (!sv::importer::text::is_utf8(text)) {
    refusal = "IO error: stream did not contain valid UTF-8";
  } else {
    try {
      whole = sv::parse_backup_document(text);
    } catch (const sv::BackupError& e) {
      refusal = e.what();
    }
  }
  try {
    sv::backup::BackupReader file(std::string(text), sv::backup::BackupReader::Keep::Elements);
    if (!whole) fault("the reader of a file reads what the document reader refuses");
    if (!(file.metadata() == whole->metadata)) fault("the two readers read other metadata");
    for (size_t l = 0; l < sv::kBackupListKeys.size(); ++l) {
      const auto list = static_cast<sv::BackupList>(l);
      const auto& values = sv::list_of(*whole, list);
      if (file.size(list) != values.size()) fault("the two readers read lists of other lengths");
      for (size_t i = 0; i < values.size(); ++i)
        if (file.element(list, i) != values[i]) fault("the two readers read another element");
    }
  } catch (const sv::BackupError& e) {
    if (whole) {
      std::fprintf(stderr, "fuzz fault: %s\n", e.what());
      fault("the reader of a file refuses what the document reader reads");
    }
    if (refusal != e.what()) {
      std::fprintf(stderr, "fuzz fault: %s\n  beside: %s\n", e.what(), refusal.c_str());
      fault("the two readers refuse with other texts");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sv = vk::services;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_as_it_arrives(text);
  // The file reader refuses text that is not UTF-8 before parsing.
  if (!sv::importer::text::is_utf8(text)) return 0;
  sv::BackupData doc;
  try {
    doc = sv::parse_backup_document(text);
  } catch (const sv::BackupError&) {
    return 0;
  }
  decode_each<vk::models::Category>(doc.categories);
  decode_each<vk::models::Account>(doc.accounts);
  decode_each<vk::models::Budget>(doc.budgets);
  decode_each<vk::models::RecurringTransaction>(doc.recurring);
  decode_each<vk::models::SavingsGoal>(doc.goals);
  decode_each<vk::models::Transaction>(doc.transactions);
  decode_each<vk::models::CategoryRule>(doc.category_rules);

  const std::string again = sv::format_backup_document(doc);
  const sv::BackupData back = sv::parse_backup_document(again);
  if (!(back.metadata == doc.metadata) || back.accounts.size() != doc.accounts.size() ||
      back.transactions.size() != doc.transactions.size() ||
      back.categories.size() != doc.categories.size() ||
      back.budgets.size() != doc.budgets.size() || back.recurring.size() != doc.recurring.size() ||
      back.goals.size() != doc.goals.size() ||
      back.category_rules.size() != doc.category_rules.size())
    fault("a written backup reads back differently");
  return 0;
}
