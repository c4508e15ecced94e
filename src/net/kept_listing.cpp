#include "net/kept_listing.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "base/parallel_parts.h"
#include "base/task_threads.h"
#include "boundary/boundary_error.h"
#include "commands/operations.h"
#include "models/transaction.h"
#include "models/transaction_list.h"
#include "net/json_reader.h"
#include "net/listing_reader.h"
#include "net/listing_stream.h"

namespace vk::net {
namespace {

bool is_kept_operation(const std::string& name) {
  return std::any_of(
      std::begin(commands::kOperations), std::end(commands::kOperations),
      [&](const commands::Operation& o) { return o.row.kept && o.row.name == name; });
}

// The host's answer to "what is new since `since`" (none: its current mark).
struct News {
  boundary::Mark mark;
  bool start_over = false;
  std::vector<std::string> kinds;  // of the notices this person was given
};

std::optional<News> news_since(client::Client& client, const std::optional<boundary::Mark>& since) {
  models::Json args{{"mark", nullptr}};
  if (since) args["mark"] = models::Json{{"run", since->run}, {"seq", since->seq}};
  const boundary::Response reply = client.invoke(boundary::Request{"news_catch_up", args});
  if (!reply.is_ok()) return std::nullopt;
  try {
    const models::Json v = models::to_sorted(models::tree_of(reply.ordered_value()));
    News news;
    news.mark.run = v.at("mark").at("run").get<std::string>();
    news.mark.seq = v.at("mark").at("seq").get<uint64_t>();
    news.start_over = v.at("status") != "notices";
    if (const auto n = v.find("notices"); n != v.end() && n->is_array())
      for (const models::Json& notice : *n)
        news.kinds.push_back(notice.at("kind").get<std::string>());
    return news;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether nothing that may change a listing happened between `kept` and
// `news`: the same run, every notice numbered since reached this person,
// and each only took or freed an edit hold or put up or took down the
// maintenance sign.
bool quiet_since(const boundary::Mark& kept, const News& news) {
  if (news.start_over || news.mark.run != kept.run || news.mark.seq < kept.seq) return false;
  if (news.kinds.size() != news.mark.seq - kept.seq) return false;
  return std::all_of(news.kinds.begin(), news.kinds.end(), [](const std::string& k) {
    return k == "record_busy" || k == "record_freed" || k == "maintenance_on" ||
           k == "maintenance_off";
  });
}

// A plain reply as the window's road reads it while its packed form is not
// written: into a tree (the window packs it), by the wire's own reader, as
// the client reads a reply for the window.
boundary::Response as_tree(const boundary::Response& plain) {
  const models::OrderedJson& value = plain.ordered_value();
  if (!plain.is_ok() || !models::is_written(value)) return plain;
  return boundary::Response::ok(read_json(models::written_plain(value)).value);
}

// A kept reply as it is handed out: a copy (its texts in huge pages).
boundary::Response handed_out(const boundary::Response& kept) {
  if (!kept.is_ok()) return kept;
  return boundary::Response::ok(models::copy_of(kept.ordered_value()));
}

// A listing whose text does not read as transactions (another shape of
// record, or no records at all) is refused rather than handed to the window
// as a tree: 96 MB of tiny objects had made 12 million empty rows of the
// Transactions screen and a tree of 1.8 GB.
constexpr const char* kNotAListing =
    "The computer hosting the budget sent a list of transactions this computer cannot read. Try "
    "again; if it happens again, update vornKettle on both computers.";

// A text worth reading on several threads.
constexpr size_t kPartedBytes = size_t{1} << 20;

// An ok plain reply of the listing in `forms`, written from its records read
// from the text with no tree of it (one record's at most); null for a reply
// that is not ok or not written as text. The window's form alone is written
// record by record, so the joiner holds the text and the form (no record,
// no tree); the text is let go (`plain` is reset) once the form is whole,
// when nobody else holds it. A text that does not read as records is
// refused with kNotAListing.
std::shared_ptr<const boundary::Response> in_window_form(
    std::shared_ptr<const boundary::Response>& plain, models::WrittenForms forms) {
  if (!plain->is_ok() || !models::is_written(plain->ordered_value())) return nullptr;
  const std::string_view text = models::written_plain(plain->ordered_value());
  models::OrderedJson value;
  if (forms == models::WrittenForms::Packed) {
    // In stretches on several threads: on the joined window the reading and
    // the writing of every record were most of its first answer.
    const size_t threads = text.size() >= kPartedBytes ? base::parallel_threads() : 1;
    auto packed =
        std::make_unique<models::PackedTransactionsWriter>(models::KeyOrder::Sorted, threads);
    if (!read_transactions_in_parts(
            text, threads, threads,
            [&](size_t part, const models::Transaction& t) { packed->add(t, part); })) {
      // Cut in a wrong place, another shape, or no listing at all: once
      // more in one piece, then in any shape a record at a time.
      packed = std::make_unique<models::PackedTransactionsWriter>(models::KeyOrder::Sorted);
      if (!read_transactions(text, [&](const models::Transaction& t) { packed->add(t); })) {
        packed = std::make_unique<models::PackedTransactionsWriter>(models::KeyOrder::Sorted);
        if (!read_transactions_one_at_a_time(text,
                                             [&](const models::Transaction& t) { packed->add(t); }))
          throw boundary::BoundaryError::invalid(kNotAListing);
      }
    }
    value = packed->take();
  } else {
    std::optional<std::vector<models::Transaction>> rows = read_transaction_listing(text);
    if (!rows) {
      rows.emplace();
      if (!read_transactions_one_at_a_time(
              text, [&](const models::Transaction& t) { rows->push_back(t); }))
        throw boundary::BoundaryError::invalid(kNotAListing);
    }
    value = models::written_transactions(*rows, models::KeyOrder::Sorted, forms);
  }
  plain.reset();
  return std::make_shared<const boundary::Response>(boundary::Response::ok(std::move(value)));
}

}  // namespace

KeptListing::KeptListing(std::function<Clock::time_point()> now)
    : now_(std::move(now)), shelf_(std::make_shared<Shelf>()) {}

// The window's form is written from the records, as the host writes its own
// window's, on a task thread: the caller has the first answer as the client
// read it (a tree, which the window packs) with nothing added, and the kept
// reply is replaced once the form is ready (unless another reading has been
// kept by then). A reply that does not decode as a listing stays kept as it
// came.
void KeptListing::write_window_form(std::shared_ptr<Shelf> shelf,
                                    std::shared_ptr<const Kept> kept) {
  auto task = [shelf, kept] {
    try {
      const models::OrderedJson& value = kept->reply->ordered_value();
      const bool written = models::is_written(value);
      std::optional<std::vector<models::Transaction>> rows;
      if (written) rows = read_transaction_listing(models::written_plain(value));
      if (!rows)
        rows = models::decode<std::vector<models::Transaction>>(
            models::to_sorted(written ? read_json(models::written_plain(value)).value : value));
      auto reply = std::make_shared<const boundary::Response>(boundary::Response::ok(
          models::written_transactions(*rows, models::KeyOrder::Sorted, kept->forms)));
      std::shared_ptr<const Kept> dropped;
      base::MutexLock hold(shelf->mu);
      const std::shared_ptr<const Kept> now_kept = shelf->kept;
      // The same reading (its mark may have moved on meanwhile).
      if (now_kept && now_kept->session == kept->session && now_kept->read_at == kept->read_at) {
        auto ready = std::make_shared<Kept>(*now_kept);
        ready->reply = std::move(reply);
        ready->in_forms = true;
        dropped = std::exchange(shelf->kept, std::move(ready));
      }
    } catch (const std::exception&) {
    }
  };
  try {
    base::TaskThreads::shared().start(std::move(task));
  } catch (const std::system_error&) {
    // Kept as it came: handed out as a tree, as before.
  }
}

boundary::Response KeptListing::invoke(client::Client& client, const boundary::Request& request,
                                       models::WrittenForms forms) {
  if (!is_kept_operation(request.command)) return client.invoke(request, forms);

  std::shared_ptr<const Kept> kept;
  {
    base::MutexLock hold(shelf_->mu);
    const std::shared_ptr<const Kept> k = shelf_->kept;
    if (k && k->session == client.serial() && k->command == request.command &&
        k->args == request.args && k->forms == forms)
      kept = k;
  }
  // Read before the listing: a write in between is seen as news next time.
  const std::optional<News> news =
      news_since(client, kept ? std::optional(kept->mark) : std::nullopt);
  if (kept && news && quiet_since(kept->mark, *news) && now_() - kept->read_at < kMaxAge) {
    {
      // The same reading, its window's form perhaps written meanwhile.
      base::MutexLock hold(shelf_->mu);
      const std::shared_ptr<const Kept> now_kept = shelf_->kept;
      if (now_kept && now_kept->session == kept->session && now_kept->read_at == kept->read_at) {
        auto moved = std::make_shared<Kept>(*now_kept);
        moved->mark = news->mark;
        shelf_->kept = moved;
        kept = std::move(moved);
      }
    }
    if (kept->in_forms) return handed_out(*kept->reply);
    // Asked for again: worth the window's form, written now that the first
    // answer has gone its way.
    if (!kept->writing) {
      auto writing = std::make_shared<Kept>(*kept);
      writing->writing = true;
      {
        base::MutexLock hold(shelf_->mu);
        if (shelf_->kept == kept) shelf_->kept = writing;
      }
      write_window_form(shelf_, writing);
    }
    return as_tree(*kept->reply);
  }
  if (kept) clear();

  // Asked for as the host's plain text (a tree costs one copy of every
  // node). The window's form is written from the records read straight from
  // it, and kept in its place; a text that does not read as records is
  // refused. A plain reader's reply is handed out as it came.
  std::shared_ptr<const boundary::Response> reply;
  bool in_forms = forms == models::WrittenForms::Plain;
  if (forms == models::WrittenForms::Packed) {
    // Read into the window's form as it arrives: the transfer and the
    // reading overlap, and the text is never held whole.
    ListingStream listing(base::parallel_threads());
    if (std::optional<boundary::Response> read = client.invoke(request, listing)) {
      in_forms = listing.was_given();
      reply = std::make_shared<const boundary::Response>(std::move(*read));
    }
    // Otherwise it did not read as a listing: asked for again, read whole.
  }
  if (!reply)
    reply = std::make_shared<const boundary::Response>(
        client.invoke(request, models::WrittenForms::Plain));
  if (!in_forms)
    if (auto formed = in_window_form(reply, forms)) {
      reply = std::move(formed);
      in_forms = true;
    }
  if (!reply->is_ok() || !news) return in_forms ? *reply : as_tree(*reply);
  auto made = std::make_shared<Kept>();
  made->session = client.serial();
  made->command = request.command;
  made->args = request.args;
  made->forms = forms;
  made->mark = news->mark;
  made->read_at = now_();
  made->reply = reply;
  made->in_forms = in_forms;
  {
    base::MutexLock hold(shelf_->mu);
    shelf_->kept = made;
  }
  return in_forms ? handed_out(*made->reply) : as_tree(*made->reply);
}

void KeptListing::clear() {
  std::shared_ptr<const Kept> dropped;  // freed after the lock is released
  base::MutexLock hold(shelf_->mu);
  dropped = std::exchange(shelf_->kept, nullptr);
}

KeptListing& kept_listing(commands::AppState& state) { return state.layer_state<KeptListing>(); }

}  // namespace vk::net
