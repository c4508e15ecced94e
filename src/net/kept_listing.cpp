#include "net/kept_listing.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "commands/operations.h"
#include "models/transaction.h"
#include "models/transaction_list.h"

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

// The host's plain listing in the forms the caller reads. The window's
// packed form is written from the records, as the host writes its own
// window's; a value that does not read as a listing goes on as it came (the
// window packs it from its tree, the same result, later).
boundary::Response in_forms(boundary::Response reply, models::WrittenForms forms) {
  if (forms == models::WrittenForms::Plain || !reply.is_ok()) return reply;
  try {
    const models::OrderedJson& value = reply.ordered_value();
    const models::Json tree = models::is_written(value)
                                  ? models::Json::parse(models::written_plain(value))
                                  : models::to_sorted(value);
    const auto rows = models::decode<std::vector<models::Transaction>>(tree);
    return boundary::Response::ok(
        models::written_transactions(rows, models::KeyOrder::Sorted, forms));
  } catch (const std::exception&) {
    return reply;
  }
}

}  // namespace

KeptListing::KeptListing(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

boundary::Response KeptListing::invoke(client::Client& client, const boundary::Request& request,
                                       models::WrittenForms forms) {
  if (!is_kept_operation(request.command)) return client.invoke(request, forms);

  std::shared_ptr<const Kept> kept;
  {
    base::MutexLock hold(mu_);
    if (kept_ && kept_->session == client.serial() && kept_->command == request.command &&
        kept_->args == request.args && kept_->forms == forms)
      kept = kept_;
  }
  // Read before the listing: a write in between is seen as news next time.
  const std::optional<News> news =
      news_since(client, kept ? std::optional(kept->mark) : std::nullopt);
  if (kept && news && quiet_since(kept->mark, *news) && now_() - kept->read_at < kMaxAge) {
    auto moved = std::make_shared<Kept>(*kept);
    moved->mark = news->mark;
    {
      base::MutexLock hold(mu_);
      if (kept_ == kept) kept_ = moved;
    }
    return *kept->reply;
  }
  if (kept) clear();

  // Asked for as the host's plain text, which crosses with no tree made of
  // it; the window's form is written from it here.
  auto reply = std::make_shared<const boundary::Response>(
      in_forms(client.invoke(request, models::WrittenForms::Plain), forms));
  if (reply->is_ok() && news) {
    auto made = std::make_shared<Kept>();
    made->session = client.serial();
    made->command = request.command;
    made->args = request.args;
    made->forms = forms;
    made->mark = news->mark;
    made->read_at = now_();
    made->reply = reply;
    base::MutexLock hold(mu_);
    kept_ = std::move(made);
  }
  return *reply;
}

void KeptListing::clear() {
  std::shared_ptr<const Kept> dropped;  // freed after the lock is released
  base::MutexLock hold(mu_);
  dropped = std::exchange(kept_, nullptr);
}

KeptListing& kept_listing(commands::AppState& state) { return state.layer_state<KeptListing>(); }

}  // namespace vk::net
