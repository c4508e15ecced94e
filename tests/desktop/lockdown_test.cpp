// What the page may reach: the file gate in front of the file commands, the
// owner-only copy of downloads, and the HTTPS fetch's threads and time-outs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "desktop/bridge.h"
#include "desktop/desktop_error.h"
#include "desktop/download_saver.h"
#include "desktop/file_gate.h"
#include "desktop/http_plugin.h"
#include "support/sanitizer.h"

namespace vk::desktop {
namespace {

namespace fs = std::filesystem;

// Each row goes through refusal(), which returns an empty optional for an admitted call and the
// one fixed text for a refused one. The test creates none of the named files, so a row's outcome
// rests on the command, the path text, the two remembered paths and the folder callback.
TEST(FileGate, AdmitsOnlyDialogPathsAndOwnBackupsInTheDefaultFolder) {
  FileGate gate([] { return std::optional<fs::path>("/home/u/Documents"); });
  gate.remember("/home/u/statement.csv");
  gate.remember("/tmp/out/backup.json");
  const std::string& no = FileGate::refusal_text();
  struct Case {
    const char* command;
    commands::Json args;
    bool admitted;
  } cases[] = {
      {"preview_import", {{"path", "/home/u/statement.csv"}}, true},
      {"import_transactions", {{"path", "/home/u/statement.csv"}, {"accountId", "a"}}, true},
      {"export_backup", {{"path", "/tmp/out/backup.json"}}, true},
      // The exact text the dialog gave, not another spelling of the file.
      {"preview_import", {{"path", "/home/u/./statement.csv"}}, false},
      {"preview_import", {{"path", "/home/u/Downloads/bank.csv"}}, false},
      {"detect_import_columns", {{"path", "/home/u/.bashrc"}}, false},
      {"export_backup", {{"path", "/home/u/.bashrc"}}, false},
      {"export_backup", {{"path", "/home/u/.config/autostart/x.desktop"}}, false},
      {"import_backup", {{"path", "/etc/passwd"}}, false},
      // The program's own backups in the default folder need no dialog.
      {"export_backup",
       {{"path", "/home/u/Documents/vornkettle_backup_20261215_101500.json"}},
       true},
      {"get_backup_info", {{"path", "/home/u/Documents/vornkettle_backup_x.json"}}, true},
      {"import_backup", {{"path", "/home/u/Documents/vornkettle_backup_x.json"}}, true},
      // ...but nothing else there, nothing below it, and not for statements.
      {"export_backup", {{"path", "/home/u/Documents/thesis.docx"}}, false},
      {"export_backup", {{"path", "/home/u/Documents/sub/vornkettle_backup_x.json"}}, false},
      {"export_backup", {{"path", "/home/u/Documents/../.bashrc"}}, false},
      {"export_backup",
       {{"path", "/home/u/Documents/../Documents/vornkettle_backup_x.json"}},
       false},
      {"preview_import", {{"path", "/home/u/Documents/vornkettle_backup_x.json"}}, false},
      // Other commands, and arguments the command itself refuses, pass.
      {"get_setting", {{"key", "path"}}, true},
      {"export_backup", commands::Json::object(), true},
      {"export_backup", {{"path", 5}}, true},
  };
  for (const auto& c : cases) {
    auto refused = gate.refusal(c.command, c.args);
    EXPECT_EQ(!refused.has_value(), c.admitted) << c.command << " " << c.args.dump();
    if (refused) EXPECT_EQ(*refused, no);
  }
  // An absent default folder must not be taken for an empty path or for the root. This path has a
  // backup's name and lies directly under "/", so a gate that confused the two would admit it.
  FileGate without_folder([] { return std::optional<fs::path>(); });
  EXPECT_TRUE(
      without_folder.refusal("export_backup", {{"path", "/vornkettle_backup_x.json"}}).has_value());
}

TEST(FileGate, TheBridgeRefusesBeforeTheCommandRuns) {
  PermissionTable table;
  Bridge bridge(table, "main");
  std::atomic<int> ran{0};
  bridge.set_invoke_handler(
      [&](const commands::AppHandle&, std::string_view, commands::Payload, Respond r) {
        ++ran;
        r(true, "ran");
        return true;
      },
      {});
  FileGate gate([] { return std::optional<fs::path>(); });
  bridge.set_file_gate(&gate);
  // The promise lives on this lambda's stack and is captured by reference. get() blocks until the
  // callback has run, which keeps the capture valid. A bridge that never answered would hang the
  // test here.
  auto ask = [&](const std::string& message) {
    std::promise<std::pair<bool, commands::OrderedJson>> p;
    bridge.handle(message, [&](bool ok, commands::OrderedJson v) {
      p.set_value({ok, std::move(v)});
    });
    return p.get_future().get();
  };
  auto refused = ask(R"({"cmd":"export_backup","args":{"path":"/home/u/.bashrc"}})");
  EXPECT_FALSE(refused.first);
  EXPECT_EQ(refused.second, FileGate::refusal_text());
  EXPECT_EQ(ran, 0);
  // The bridge was given the gate's address before this path was remembered. The same message now
  // passes, which shows that the gate is asked anew for each call.
  gate.remember("/home/u/.bashrc");
  EXPECT_TRUE(ask(R"({"cmd":"export_backup","args":{"path":"/home/u/.bashrc"}})").first);
  EXPECT_EQ(ran, 1);
}

// The process id in the folder's name keeps test processes running side by side apart. Tests
// within one process share the name, so each begins by clearing it.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vk-lockdown-" + std::to_string(::getpid()));
    // A run that ended before TearDown may have left a folder under a reused process id. Its files
    // would upset the count of directory entries at the end of the test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& p, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the text can be read back on
    // the next line.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(Folder, OwnerOnlyCopyReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
  const fs::path source = dir_ / "download";
  std::string bytes(200000, '\0');
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats. A copy that
  // stopped at a zero byte or translated line ends would differ from the source.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write(source, bytes);
  const fs::path target = dir_ / "report.pdf";
  // The target starts out short and, after the chmod, readable by everyone. The later checks
  // therefore show that neither the old text nor the old mode survives.
  write(target, "old");
  ::chmod(target.c_str(), 0644);
  write(dir_ / "elsewhere", "keep");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "link.csv");

  write_owner_only_copy(source, target);
  EXPECT_EQ(read(target), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link at the target is replaced by the file, never written through.
  write_owner_only_copy(source, dir_ / "link.csv");
  EXPECT_FALSE(fs::is_symlink(dir_ / "link.csv"));
  EXPECT_EQ(read(dir_ / "elsewhere"), "keep");

  // Two different failures, a target folder that does not exist and a source that does not, must
  // both surface as DesktopError. The second must not leave an empty target behind.
  EXPECT_THROW(write_owner_only_copy(source, dir_ / "missing" / "x.csv"), DesktopError);
  EXPECT_THROW(write_owner_only_copy(dir_ / "no-source", dir_ / "y.csv"), DesktopError);
  EXPECT_FALSE(fs::exists(dir_ / "y.csv"));
  // Counting the entries after the failed copies as well catches a temporary file left in this
  // folder by either outcome.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 4u);  // download, report.pdf, elsewhere, link.csv
}

TEST(HttpTimeout, IsAtMostSixtySecondsWhateverThePageAsks) {
  struct Case {
    std::optional<uint64_t> asked;
    long given;
  } cases[] = {{std::nullopt, 60000}, {0, 60000},     {1, 1},          {2500, 2500},
               {60000, 60000},        {60001, 60000}, {120000, 60000}, {UINT64_MAX, 60000}};
  // Absent and zero both give the full limit, not an unlimited wait. UINT64_MAX shows that the
  // clamp comes before the narrowing to long, where the value could turn negative. The 999 only
  // marks an absent value in the failure message.
  for (const auto& c : cases)
    EXPECT_EQ(effective_timeout_ms(c.asked), c.given) << c.asked.value_or(999);
}

// A server that accepts connections and never says a word: every TLS
// handshake with it hangs until the client gives up.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which lets the system pick a free one.
    // getsockname() then reads back the port chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        // The destructor ends this loop by making accept() fail. Connections taken so far stay
        // open in held_, so a client sees silence and not a closed connection.
        if (c < 0) return;
        // The counter is atomic because the test reads it while this thread runs. held_ needs no
        // lock, since the destructor reads it only after the join.
        ++accepted_;
        held_.push_back(c);
      }
    });
  }
  // The shutdown wakes the blocked accept() on Linux, where closing the descriptor alone would
  // not. The join must come before the loop over held_, which the thread may still be filling.
  ~SilentServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : held_) ::close(c);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::vector<int> held_;
  std::thread thread_;
};

// How many times longer the fetches' time limits are in the sanitizer
// build: there each transfer's loading of the certificate store, inside its
// time limit, took 0.3 to 1.3 s on loaded cores.
constexpr int kSlower = vk::testing::kAddressSanitizer ? 4 : 1;

TEST(HttpPlugin, HangingFetchesRunAFewAtATimeAndEndAtTheirTimeOut) {
  // Declared before the plugin and so destroyed after it: the held connections stay open for as
  // long as transfers can exist.
  SilentServer server;
  HttpScope scope({"https://*.bridge.test/*"});
  HttpOptions options;
  options.most_transfers = 2;
  // This is curl's connect-to form, host:port:new host:new port. The URL keeps a name the scope
  // admits while the connection goes to the local server.
  options.connect_to = "api.bridge.test:443:127.0.0.1:" + std::to_string(server.port());
  HttpPlugin http(scope, options);

  // The callback writes the time before it sets the promise, so the time may be read once the
  // future is ready. Each record sits behind a unique_ptr, so the raw pointer stays good when the
  // vector grows.
  struct Sent {
    std::promise<std::pair<bool, commands::OrderedJson>> answer;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<std::unique_ptr<Sent>> sent;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) {
    uint64_t rid =
        http.fetch({{"url", "https://api.bridge.test/accounts"}, {"timeoutMs", 400 * kSlower}});
    auto s = std::make_unique<Sent>();
    Sent* raw = s.get();
    // send() returns at once: the caller's thread never waits for a transfer.
    http.send(rid, [raw](bool ok, commands::OrderedJson v) {
      raw->at = std::chrono::steady_clock::now();
      raw->answer.set_value({ok, std::move(v)});
    });
    sent.push_back(std::move(s));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // The count is taken at about 200 ms, before the first pair's limit of 400 ms, so a third
  // connection here would mean that the cap of two was not kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server.accepted(), 2);  // two running, two waiting their turn
  for (auto& s : sent) {
    auto [ok, value] = s->answer.get_future().get();
    EXPECT_FALSE(ok);
    // Leaving off the first letter lets the search match both "Timeout" and "timeout".
    EXPECT_NE(value.get<std::string>().find("imeout"), std::string::npos) << value.dump();
  }
  EXPECT_EQ(server.accepted(), 4);
  // The second pair started only when the first pair timed out.
  EXPECT_GE(sent[3]->at - start, std::chrono::milliseconds(750 * kSlower));
  // The first pair ends near 400 ms and the second near 400 + 400 = 800 ms, so 750 ms separates
  // them. All three numbers grow by the same factor in the sanitizer build.
  EXPECT_LT(sent[0]->at - start, std::chrono::milliseconds(750 * kSlower));
}

TEST(HttpPlugin, RefusesAnEmptyOrOddMethodAndUnknownIds) {
  HttpScope scope({"https://*.bridge.test/*"});
  HttpPlugin http(scope);
  // The host is within the scope in all four cases, so the method alone causes the refusal. Lower
  // case is refused, not corrected, and a value that is no string is refused too.
  for (const commands::Json& method :
       {commands::Json(""), commands::Json("get"), commands::Json("GE T"), commands::Json(5)})
    EXPECT_THROW(http.fetch({{"url", "https://api.bridge.test/"}, {"method", method}}),
                 DesktopError)
        << method;
  // A missing method is accepted, as the test above shows, so here it is the host outside the
  // scope that is refused. The refusal comes from fetch() itself, before any send().
  EXPECT_THROW(http.fetch({{"url", "https://elsewhere.test/"}}), DesktopError);
  EXPECT_THROW(http.send(999, [](bool, commands::OrderedJson) {}), DesktopError);
  uint64_t rid = http.fetch({{"url", "https://api.bridge.test/"}, {"method", "GET"}});
  EXPECT_THROW(http.read_body(rid), DesktopError);  // nothing received yet
}

}  // namespace
}  // namespace vk::desktop
