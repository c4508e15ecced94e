#include "services/backup_document.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>

#include "models/json_depth.h"
#include "services/backup_error.h"

namespace vk::services {

using models::Json;
using models::OrderedJson;

const models::FieldTable<BackupMetadata>& BackupMetadata::fields() {
  using R = BackupMetadata;
  using models::field;
  static const models::FieldTable<R> s("BackupMetadata",
                                       {
                                           field("version", &R::version),
                                           field("created_at", &R::created_at),
                                           field("app_version", &R::app_version),
                                           field("account_count", &R::account_count),
                                           field("transaction_count", &R::transaction_count),
                                           field("category_count", &R::category_count),
                                       });
  return s;
}

const models::FieldTable<RestoreReport>& RestoreReport::fields() {
  using R = RestoreReport;
  using models::field;
  static const models::FieldTable<R> s("RestoreReport",
                                       {
                                           field("version", &R::version),
                                           field("created_at", &R::created_at),
                                           field("app_version", &R::app_version),
                                           field("account_count", &R::account_count),
                                           field("transaction_count", &R::transaction_count),
                                           field("category_count", &R::category_count),
                                           field("changes", &R::changes),
                                       });
  return s;
}

namespace {

using ListMember = std::vector<Json> BackupData::*;

struct ListKey {
  const char* key;
  ListMember member;
};

// The lists in the order they are written.
constexpr ListKey kLists[] = {
    {"accounts", &BackupData::accounts},
    {"transactions", &BackupData::transactions},
    {"categories", &BackupData::categories},
    {"budgets", &BackupData::budgets},
    {"recurring", &BackupData::recurring},
    {"goals", &BackupData::goals},
    {"category_rules", &BackupData::category_rules},
};

// The library's messages begin with a tag such as
// "[json.exception.parse_error.101] "; the user is shown what follows.
std::string without_tag(std::string_view message) {
  if (auto end = message.find("] ");
      !message.empty() && message.front() == '[' && end != std::string_view::npos)
    message.remove_prefix(end + 2);
  return std::string(message);
}

// Builds the tree from the reader's events, refusing a member named twice
// in one object (the tree would keep only one of them). The library's own
// filtering parser walks a container's elements again at the end of every
// child, which makes lists of many records quadratic; this builder does
// not.
//
// Without keep_elements, the elements of an array at the top level or in a
// member of the top-level object are read (every refusal stands) but not
// kept, so a document of any size is checked in little memory.
class TreeBuilder {
 public:
  explicit TreeBuilder(Json& root, bool keep_elements = true)
      : root_(root), keep_elements_(keep_elements) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t& literal) {
    if (keeping()) put(models::number_of_literal(v, literal));
    return true;
  }
  bool string(Json::string_t& v) {
    if (keeping()) put(Json(std::move(v)));
    return true;
  }
  bool binary(Json::binary_t& v) {
    if (keeping()) put(Json::binary(std::move(v)));
    return true;
  }

  bool start_object(std::size_t) {
    refuse_deeper();
    open(keeping() ? put(Json::object()) : nullptr, false);
    return true;
  }
  bool key(Json::string_t& k) {
    auto& seen = open_.back().keys;
    // Records have few members, so a linear search beats a set.
    for (const auto& s : seen)
      if (s == k) models::codec::duplicate_field(k);
    seen.push_back(k);
    Json* object = open_.back().value;
    next_ = object != nullptr ? &(*object)[k] : nullptr;
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    refuse_deeper();
    // The document's lists: the root, or a member of the root.
    const bool list = open_.empty() || (open_.size() == 1 && open_[0].value != nullptr &&
                                        open_[0].value->is_object());
    open(keeping() ? put(Json::array()) : nullptr, list && !keep_elements_);
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  // Before the container is opened, so nothing deeper is ever built.
  void refuse_deeper() const {
    if (open_.size() >= static_cast<size_t>(models::kMaxJsonDepth))
      throw models::DecodeError(models::kJsonTooDeep);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    throw models::DecodeError(without_tag(e.what()));
  }

 private:
  struct Frame {
    Json* value;  // null where nothing is kept
    bool drop_children;
    std::vector<std::string> keys;
  };

  bool scalar(Json v) {
    put(std::move(v));
    return true;
  }
  void open(Json* value, bool drop_children) { open_.push_back(Frame{value, drop_children, {}}); }
  // Whether the value the reader is at is kept.
  bool keeping() const {
    if (open_.empty()) return true;
    const Frame& f = open_.back();
    return f.value != nullptr && !f.drop_children;
  }

  // Places a value where the reader is: the root, the member named by the
  // last key, or the end of the open array; null when it is not kept.
  Json* put(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    if (!keeping()) return nullptr;
    Json* parent = open_.back().value;
    if (parent->is_array()) {
      auto& array = parent->get_ref<Json::array_t&>();
      array.push_back(std::move(v));
      return &array.back();
    }
    *next_ = std::move(v);
    return next_;
  }

  Json& root_;
  bool keep_elements_;
  std::vector<Frame> open_;
  Json* next_ = nullptr;
};

// A ByteSource as the library's reader takes its input: one byte at a
// time, through an input iterator over pieces read as they are needed.
class SourceBytes {
 public:
  explicit SourceBytes(ByteSource& source) : source_(source), piece_(source.piece_size()) {}
  bool at_end() {
    if (at_ < filled_) return false;
    filled_ = source_.read(piece_.data(), piece_.size());
    at_ = 0;
    return filled_ == 0;
  }
  char current() const { return piece_[at_]; }
  void advance() { ++at_; }

 private:
  ByteSource& source_;
  std::vector<char> piece_;
  size_t at_ = 0, filled_ = 0;
};

class SourceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  SourceIterator() = default;  // the end
  explicit SourceIterator(SourceBytes& bytes) : bytes_(&bytes) {}
  char operator*() const { return bytes_->current(); }
  SourceIterator& operator++() {
    bytes_->advance();
    return *this;
  }
  bool operator==(const SourceIterator& other) const { return ended() == other.ended(); }

 private:
  bool ended() const { return bytes_ == nullptr || bytes_->at_end(); }
  SourceBytes* bytes_ = nullptr;
};

const Json& member(const Json& object, const char* key, const char* where) {
  auto it = object.find(key);
  if (it == object.end()) {
    try {
      models::codec::missing_field(key);
    } catch (const models::DecodeError& e) {
      throw models::DecodeError(std::string(e.what()) + " in " + where);
    }
  }
  return *it;
}

}  // namespace

namespace {

// Appends a value written with two spaces per level, as if it stood `depth`
// levels deep: every line after the first moves right by that indentation.
// The writer escapes line ends inside strings, so every line end it writes
// is one of the layout's own.
template <class J>
void append_indented(std::string& out, const J& value, size_t depth) {
  const std::string text = value.dump(2, ' ', false, J::error_handler_t::strict);
  const std::string indent(2 * depth, ' ');
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    out.append(text, from, nl + 1 - from);
    out += indent;
  }
  out.append(text, from, std::string::npos);
}

}  // namespace

std::string format_backup_head(const BackupMetadata& metadata) {
  try {
    std::string out = "{\n  \"metadata\": ";
    append_indented(out, models::encode(metadata), 1);
    return out;
  } catch (const Json::exception& e) {
    throw BackupError::serialization(without_tag(e.what()));
  }
}

void append_backup_list(std::string& out, BackupList list, size_t count,
                        const std::function<models::Json(size_t)>& element) {
  // Records are sorted JSON values, written as they are, while the document
  // keeps its own member order, so it is laid out here piece by piece.
  try {
    out += ",\n  \"";
    out += kLists[static_cast<size_t>(list)].key;
    out += "\": ";
    if (count == 0) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < count; ++i) {
      out += "    ";
      append_indented(out, element(i), 2);
      out += i + 1 < count ? ",\n" : "\n";
    }
    out += "  ]";
  } catch (const Json::exception& e) {
    throw BackupError::serialization(without_tag(e.what()));
  }
}

std::string format_backup_document(const BackupData& data) {
  std::string out = format_backup_head(data.metadata);
  for (size_t l = 0; l < kBackupListKeys.size(); ++l) {
    const auto& values = list_of(data, static_cast<BackupList>(l));
    append_backup_list(out, static_cast<BackupList>(l), values.size(),
                       [&values](size_t i) { return values[i]; });
  }
  out += kBackupTail;
  return out;
}

namespace {

// The document from the reader's events over [first, last): every refusal
// of the read form, in the order the header gives.
template <class Iterator>
BackupData parse_document(Iterator first, Iterator last, bool keep_elements) {
  try {
    Json doc;
    TreeBuilder builder(doc, keep_elements);
    Json::sax_parse(first, last, &builder);
    if (!doc.is_object()) models::codec::invalid_type(doc, "struct BackupData");
    BackupData data;
    // Every member is looked at before any list is taken apart, so the
    // first fault named is the first missing or ill-typed member in the
    // written order.
    data.metadata = models::decode<BackupMetadata>(member(doc, "metadata", "the backup document"));
    for (const auto& list : kLists) {
      const Json& v = member(doc, list.key, "the backup document");
      if (!v.is_array()) {
        try {
          models::codec::invalid_type(v, "a sequence");
        } catch (const models::DecodeError& e) {
          throw models::DecodeError(std::string(e.what()) + " for `" + list.key + "`");
        }
      }
    }
    for (const auto& list : kLists) {
      auto& array = doc[list.key].get_ref<Json::array_t&>();
      (data.*list.member)
          .assign(std::make_move_iterator(array.begin()), std::make_move_iterator(array.end()));
    }
    return data;
  } catch (const models::DecodeError& e) {
    throw BackupError::serialization(e.what());
  } catch (const Json::exception& e) {
    throw BackupError::serialization(without_tag(e.what()));
  }
}

}  // namespace

BackupData parse_backup_document(std::string_view text) {
  return parse_document(text.begin(), text.end(), true);
}

BackupData parse_backup_stream(ByteSource& source) {
  SourceBytes bytes(source);
  return parse_document(SourceIterator(bytes), SourceIterator(), false);
}

Json parse_backup_value(std::string_view text) {
  try {
    Json value;
    TreeBuilder builder(value);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return value;
  } catch (const models::DecodeError& e) {
    throw BackupError::serialization(e.what());
  } catch (const Json::exception& e) {
    throw BackupError::serialization(without_tag(e.what()));
  }
}

std::vector<Json>& list_of(BackupData& data, BackupList list) {
  return data.*kLists[static_cast<size_t>(list)].member;
}
const std::vector<Json>& list_of(const BackupData& data, BackupList list) {
  return data.*kLists[static_cast<size_t>(list)].member;
}

std::string backup_file_name(const models::Timestamp& at) {
  using namespace std::chrono;
  const auto tp = floor<seconds>(at.time_point());
  const auto day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss hms{tp - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "vornkettle_backup_%04d%02u%02u_%02ld%02ld%02ld.json",
                int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                long(hms.hours().count()), long(hms.minutes().count()),
                long(hms.seconds().count()));
  return buf;
}

}  // namespace vk::services
