// RawTransaction: one statement row exactly as a reader took it from the
// file, all text and uninterpreted. The row parser reads date, description
// and amount; debit, credit and category are carried for the preview only.
//
// JSON form: the six keys in declaration order, an absent option as null.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "models/record_codec.h"

namespace vk::services::importer {

// Whether a reader hands on the rows it leaves out (as rows carrying
// reader_error, in file order) or drops them.
enum class Dropped { Leave, Report };

struct RawTransaction {
  std::string date;
  std::string description;
  std::string amount;                  // signed amount text
  std::optional<std::string> debit;    // CSV only, when a debit column was found
  std::optional<std::string> credit;   // CSV only, when a credit column was found
  std::optional<std::string> category; // QIF category line
  // Set on a row the reader left out, with the reason; such rows are
  // handed on only when asked for (Dropped::Report) and become row errors
  // of the import. Not part of the JSON form.
  std::optional<std::string> reader_error;

  bool operator==(const RawTransaction&) const = default;
  static const models::RecordSpec<RawTransaction>& spec();
};

// The rows a reader leaves out, as it hands them on: under Dropped::Report
// the first kMaxLeftOutRows each as a row of its own, in file order, and
// any further ones counted in one last row, so that a file of junk lines
// costs no more than a statement of that size. `reason` is called only for
// the rows handed on.
class LeftOutRows {
 public:
  static constexpr size_t kMaxLeftOutRows = 1000;
  explicit LeftOutRows(Dropped dropped) : report_(dropped == Dropped::Report) {}

  template <class Reason>
  void add(std::vector<RawTransaction>& rows, Reason&& reason) {
    if (!report_) return;
    if (count_++ >= kMaxLeftOutRows) return;
    RawTransaction row;
    row.reader_error = reason();
    rows.push_back(std::move(row));
  }
  // Appends the count of the rows not handed on, if any.
  void finish(std::vector<RawTransaction>& rows) const;

 private:
  bool report_;
  size_t count_ = 0;
};

}  // namespace vk::services::importer
