// Reading a backup file as it arrives, never holding it whole.
//
// A BackupReader reads the file through once, in pieces, with a reader of
// its own that checks every rule of the document's read form (see
// backup_document.h) and keeps only where the metadata and each list
// element lie in the file. A restore then reads each element again, by
// itself, when its turn comes; so what it holds is the positions (16 bytes
// an element), not the records. What cannot be read twice (a pipe) is read
// whole first, up to 256 MiB.
//
// The refusals are parse_backup_document's, with the same texts: a file
// the reader does not vouch for is read again from the start by the
// library's reader over the same bytes (not kept) to name its fault, after
// the check that it is UTF-8, as read_backup_text refuses that first. The
// reader's own rules are the library's, so that second reading is only
// for naming: the fuzz target fuzz_backup holds the two to the same
// answers.
//
// Measured on the generated budgets (bench/import_backup_bench.cpp,
// BM_BackupInfoBySize), on a machine loaded five times over: the reader
// goes through the 1,000,000-transaction file (675 MiB) in 0.75 s, about
// 900 MiB a second, where the library's reader building the whole
// document took 1.8 to 7.6 s for the 68 MiB of 100,000 transactions. The
// strings, most of the text, are stepped over eight bytes at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "services/backup_document.h"
#include "services/backup_file.h"

namespace vk::services::backup {

class BackupReader : public BackupLists {
 public:
  enum class Keep {
    Metadata,  // for showing the metadata: no element is found again
    Elements,  // for a restore
  };

  // Reads the file through (see above). BackupError: Io (the file cannot
  // be opened or read, is larger than max_bytes, or is not UTF-8) and
  // Serialization, as read_backup_text and parse_backup_document.
  BackupReader(const std::filesystem::path& path, Keep keep, uint64_t max_bytes = kMaxBackupBytes);
  // The same over text in memory (for tests and the fuzz target).
  BackupReader(std::string text, Keep keep);
  ~BackupReader() override;

  const BackupMetadata& metadata() const { return metadata_; }

  size_t size(BackupList list) const override;
  // The element read again from the file, as parse_backup_document keeps
  // it. BackupError (Io) when the file no longer holds it there (it was
  // changed since it was read through).
  const models::Json& element(BackupList list, size_t index) override;

 private:
  struct Span {
    uint64_t begin, end;
  };
  void read_through(Keep keep);
  [[noreturn]] void name_the_fault();
  std::string_view bytes_at(Span span);

  base::Fd fd_;  // a regular file, read again where it lies
  uint64_t size_ = 0;
  std::string text_;  // else the whole text
  uint64_t max_bytes_;
  BackupMetadata metadata_;
  Span metadata_span_{0, 0};
  std::array<std::vector<Span>, kBackupListKeys.size()> lists_;
  // The piece of the file last read, for the elements that follow.
  std::string window_;
  uint64_t window_at_ = 0;
  models::Json current_;
};

}  // namespace vk::services::backup
