// The desktop layer's logic that needs no window: asset resolution, the
// content-security policy, permissions and the HTTP scope, events, the
// bridge's routing and the window-state file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>

#include "commands/ops_money.h"
#include "desktop/asset_table.h"
#include "desktop/bridge.h"
#include "desktop/config.h"
#include "desktop/event_hub.h"
#include "desktop/link_opener.h"
#include "desktop/painting.h"
#include "desktop/permissions.h"
#include "desktop/window_state.h"

namespace vk::desktop {
namespace {

TEST(LinkOpener, OnlyHttpsAddressesWithAHostOpen) {
  struct Case {
    const char* uri;
    bool opens;
  };
  const Case cases[] = {
      {"https://www.simplefin.org", true},
      {"https://example.org/source?tab=1#top", true},
      {"HTTPS://Example.org/", true},
      {"http://example.org/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"vornkettle://localhost/about", false},
      {"https:///no-host", false},
      {"https://exa mple.org/", false},
      {"//example.org/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_in_browser(c.uri), c.opens) << c.uri;
  // A refused address reports that nothing opened.
  EXPECT_FALSE(open_in_browser(nullptr, "file:///etc/passwd"));
}

// The five icon files the packaging takes: each holds a picture of its size.
TEST(PackagingIcons, AllFiveArePresentWithTheirSizes) {
  const std::filesystem::path folder = std::filesystem::path(VK_SOURCE_DIR) / "packaging/icons";
  auto bytes = [&](const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto be32 = [](const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
  };
  const std::pair<const char*, uint32_t> pngs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, side] : pngs) {
    const std::string png = bytes(name);
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    EXPECT_EQ(be32(png, 16), side) << name;
    EXPECT_EQ(be32(png, 20), side) << name;
  }
  const std::string icns = bytes("icon.icns");
  ASSERT_GT(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  const std::string ico = bytes("icon.ico");
  ASSERT_GT(ico.size(), 6u);
  // Reserved 0, type 1 (icon), at least one picture.
  EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
  EXPECT_GT(uint8_t(ico[4]) | (uint8_t(ico[5]) << 8), 0);
}

TEST(AssetTable, ResolvesPathsWithTheFallbacks) {
  const AssetTable& t = AssetTable::program();
  ASSERT_NE(t.find("/index.html"), nullptr);
  // A script of the table is found as itself.
  const AssetEntry* script = nullptr;
  for (const auto& e : t)
    if (e.path.substr(e.path.size() - 3) == ".js") script = &e;
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(t.resolve(script->path), script);
  EXPECT_EQ(script->mime, "text/javascript");
  struct Case {
    const char* path;
    const char* served;
  } cases[] = {{"/", "/index.html"},
               {"", "/index.html"},
               {"/budgets", "/index.html"},
               {"/assets/missing.js", "/index.html"},
               {"/vornkettle.svg", "/vornkettle.svg"}};
  for (const auto& c : cases) {
    const AssetEntry* e = t.resolve(c.path);
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_EQ(e->path, c.served) << c.path;
  }
  EXPECT_EQ(t.find("/INDEX.HTML"), nullptr);
  EXPECT_EQ(t.find("/index.htm"), nullptr);
}

// A small table with pages in folders shows the ".html" and "/index.html"
// steps that the built interface itself does not need.
const AssetEntry kSmall[] = {
    {"/index.html", "text/html", nullptr, 0, 0},
    {"/about.html", "text/html", nullptr, 0, 0},
    {"/docs/index.html", "text/html", nullptr, 0, 0},
};
int small_lookup(const char* key, size_t len) {
  for (int i = 0; i < 3; ++i)
    if (kSmall[i].path == std::string_view(key, len)) return i;
  return -1;
}

TEST(AssetTable, TriesHtmlThenIndexHtml) {
  AssetTable t(kSmall, 3, &small_lookup);
  EXPECT_EQ(t.resolve("/about")->path, "/about.html");
  EXPECT_EQ(t.resolve("/docs")->path, "/docs/index.html");
  EXPECT_EQ(t.resolve("/docs/")->path, "/docs/index.html");
  EXPECT_EQ(t.resolve("/nowhere")->path, "/index.html");
}

std::string sha256_hash_text(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string b64(45, '\0');
  b64.resize(static_cast<size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, 32)));
  return "'sha256-" + b64 + "'";
}

TEST(AssetTable, EveryScriptDecompressesAndHasItsHashAndNoOtherHashIsPresent) {
  Config c = build_config();
  std::set<std::string> expected;
  for (const auto& e : *c.assets) {
    std::string bytes = decompress(e);
    EXPECT_EQ(bytes.size(), e.original_size);
    if (e.path.substr(e.path.size() - 3) == ".js") expected.insert(sha256_hash_text(bytes));
  }
  std::set<std::string> present(c.script_hashes.begin(), c.script_hashes.end());
  EXPECT_EQ(present, expected);
  EXPECT_EQ(present.size(), c.script_hashes.size());
}

TEST(AssetTable, CorruptStreamIsRefused) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  AssetEntry e{"/x", "text/plain", junk, sizeof junk, 10};
  EXPECT_THROW(decompress(e), std::runtime_error);
}

TEST(Config, PolicyAndWindow) {
  Config c = build_config();
  EXPECT_EQ(
      c.csp,
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob:; connect-src 'self' https://" VK_BANK_BRIDGE_BETA_HOST);
  std::string page = c.csp_for_page("/index.html");
  ASSERT_FALSE(c.script_hashes.empty());
  EXPECT_NE(page.find("script-src 'self' 'unsafe-inline' " + c.script_hashes.front()),
            std::string::npos);
  EXPECT_NE(page.find("; style-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "vornKettle");
  EXPECT_EQ(c.window.width, 1200);
  EXPECT_EQ(c.window.height, 800);
  EXPECT_EQ(c.window.min_width, 800);
  EXPECT_EQ(c.window.min_height, 600);
  EXPECT_EQ(c.version, "1.1.0");
  EXPECT_EQ(c.icon_rgba.size(), 4096u);
  EXPECT_EQ(c.start_url.rfind("vornkettle://localhost/", 0), 0u);
}

TEST(Permissions, GrantsOnlyTheCommandsTheInterfaceCalls) {
  Config c = build_config();
  for (const auto& command : granted_commands())
    EXPECT_TRUE(c.permissions.allowed("main", command)) << command;
  for (const char* refused :
       {"plugin:http|fetch_cancel", "plugin:http|fetch_cancel_body", "plugin:fs|read_file",
        "plugin:opener|open_url", "plugin:webview|internal_toggle_devtools",
        "plugin:window|set_size", "plugin:menu|new", "plugin:tray|new", "plugin:event|emit"})
    EXPECT_FALSE(c.permissions.allowed("main", refused)) << refused;
  EXPECT_FALSE(c.permissions.allowed("other", "plugin:event|listen"));
}

TEST(Permissions, MalformedEntriesAreConfigurationErrors) {
  for (const char* bad : {"event|listen", "plugin:event", "plugin:|listen", "plugin:event|",
                          "plugin:a|b|c", "plugin:Event|listen"})
    EXPECT_THROW(PermissionTable(std::vector<std::pair<std::string, std::string>>{{"main", bad}}),
                 std::runtime_error)
        << bad;
  EXPECT_THROW(HttpScope({"http://*.example.org/*"}), std::runtime_error);
  EXPECT_THROW(HttpScope({"https://*./*"}), std::runtime_error);
  EXPECT_THROW(HttpScope({"https://example.org"}), std::runtime_error);
}

TEST(HttpScope, AllowsSubdomainsOfTheBridgeAndItsBetaHostOnly) {
  HttpScope scope({"https://*.bridge.test/*", "https://beta.other.test/*"});
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.bridge.test/accounts", true},
      {"https://a.b.bridge.test/x?y=1", true},
      {"https://API.Bridge.Test/accounts", true},
      {"https://user:secret@api.bridge.test/accounts", true},
      {"https://api.bridge.test:443/accounts", true},
      {"https://beta.other.test/simplefin/accounts", true},
      {"https://bridge.test/accounts", false},
      {"http://api.bridge.test/accounts", false},
      {"https://api.bridge.test:8443/accounts", false},
      {"https://evilbridge.test/accounts", false},
      {"https://api.bridge.test.evil.test/accounts", false},
      {"https://evil.test/?u=https://api.bridge.test/", false},
      {"https://api.bridge.test@evil.test/", false},
      {"https://other.test/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
}

TEST(EventHub, DeliversToListenersOfTheEventOnly) {
  EventHub hub;
  std::vector<std::string> scripts;
  hub.set_deliverer([&](std::string s) { scripts.push_back(std::move(s)); });
  EXPECT_TRUE(
      hub.emit("news-nudge", {{"run", "r"}, {"seq", 7}}));  // nobody listens: lost, no error
  EXPECT_TRUE(scripts.empty());
  uint64_t a = hub.listen("news-nudge", 11);
  hub.listen("other", 12);
  EXPECT_TRUE(hub.emit("news-nudge", commands::OrderedJson{{"run", "r"}, {"seq", 7}}));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0],
            "window.__VK_IPC__&&window.__VK_IPC__.deliver(11,{\"event\":\"news-nudge\",\"id\":" +
                std::to_string(a) + ",\"payload\":{\"run\":\"r\",\"seq\":7}});");
  hub.unlisten("news-nudge", a);
  EXPECT_EQ(hub.listener_count("news-nudge"), 0u);
  EXPECT_FALSE(hub.emit("bad name", nullptr));
  EXPECT_THROW(hub.listen("bad name", 1), std::runtime_error);
  hub.clear();
  EXPECT_EQ(hub.listener_count("other"), 0u);
}

struct Answer {
  bool ok;
  commands::OrderedJson value;
};

Answer ask(const Bridge& bridge, const std::string& message) {
  std::promise<Answer> p;
  bridge.handle(message, [&](bool ok, commands::OrderedJson v) {
    p.set_value({ok, std::move(v)});
  });
  return p.get_future().get();
}

TEST(Bridge, RoutesChecksPermissionsAndReportsFailuresAsText) {
  PermissionTable table(std::vector<std::pair<std::string, std::string>>{
      {"main", "plugin:event|listen"}, {"main", "plugin:dialog|open"}});
  // A command installed but not granted: the window has none, so this
  // bridge takes one more row than the window's own.
  commands::Catalogue rows = window_catalogue();
  rows.push_back({.name = "plugin:fs|read_file"});
  Bridge bridge(table, "main", rows);
  bridge.add_plugin_command("plugin:event|listen", [](const commands::Json& args, Respond r) {
    r(true, args.value("event", std::string()));
  });
  bridge.add_plugin_command("plugin:fs|read_file",
                            [](const commands::Json&, Respond r) { r(true, "secret"); });
  bridge.set_invoke_handler(
      [](const commands::AppHandle&, std::string_view name, commands::Payload payload, Respond r) {
        if (name != "get_setting") return false;
        r(true, payload.value().value("key", std::string()));
        return true;
      },
      {});

  struct Case {
    std::string message;
    bool ok;
    commands::OrderedJson value;
  } cases[] = {
      {R"({"cmd":"plugin:event|listen","args":{"event":"news-nudge"}})", true, "news-nudge"},
      {R"({"cmd":"plugin:fs|read_file","args":{}})", false,
       "plugin:fs|read_file not allowed by the window's permissions"},
      {R"({"cmd":"plugin:dialog|open","args":{}})", false, "command plugin:dialog|open not found"},
      {R"({"cmd":"get_setting","args":{"key":"k"}})", true, "k"},
      {R"({"cmd":"no_such","args":{}})", false, "command no_such not found"},
      {R"({"args":{}})", false,
       R"(malformed command message: expected {"cmd": text, "args": value})"},
  };
  for (const auto& c : cases) {
    Answer a = ask(bridge, c.message);
    EXPECT_EQ(a.ok, c.ok) << c.message;
    EXPECT_EQ(a.value, c.value) << c.message;
  }
  EXPECT_FALSE(ask(bridge, "{not json").ok);

  bridge.add_plugin_command("plugin:event|listen", [](const commands::Json&, Respond) {
    throw std::runtime_error("boom");
  });
  Answer thrown = ask(bridge, R"({"cmd":"plugin:event|listen"})");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.value, "boom");
  EXPECT_EQ(Bridge::envelope(false, "x"), R"({"ok":false,"error":"x"})");
  EXPECT_EQ(Bridge::envelope(true, nullptr), R"({"ok":true,"value":null})");
}

// The packed form the window's shim unpacks: lists of like records as
// tables, every other list tagged 0, and the text ASCII whatever the value
// holds, so that its pieces can be cut at any byte.
TEST(Bridge, PackedEnvelopeWritesTablesAndCutsAsciiPieces) {
  using commands::OrderedJson;
  auto text = [](bool ok, const OrderedJson& v, size_t piece = std::string::npos) {
    std::string joined;
    for (const auto& p : Bridge::packed_envelope_pieces(ok, v, piece)) joined += p;
    return joined;
  };
  struct Case {
    const char* value;
    const char* packed;
  } cases[] = {
      {"null", "null"},
      {R"("Zürich")", R"("Z\u00fcrich")"},
      {"[]", "[0]"},
      {R"([{"a":1}])", R"([0,{"a":1}])"},  // one record is no table
      {R"([{"b":1,"a":null},{"b":"x","a":[2]}])", R"([1,["b","a"],1,null,"x",[0,2]])"},
      {R"([{"a":1},{"b":1}])", R"([0,{"a":1},{"b":1}])"},                          // other keys
      {R"([{"a":1,"b":2},{"b":2,"a":1}])", R"([0,{"a":1,"b":2},{"b":2,"a":1}])"},  // other order
      {R"([{},{}])", "[0,{},{}]"},
      {R"([{"a":1},3])", R"([0,{"a":1},3])"},
      {R"({"rows":[{"k":[{"x":1},{"x":2}]},{"k":[]}],"n":2})",
       R"({"rows":[1,["k"],[1,["x"],1,2],[0]],"n":2})"},
  };
  for (const auto& c : cases) {
    OrderedJson v = OrderedJson::parse(c.value);
    EXPECT_EQ(text(true, v), std::string(R"({"ok":true,"packed":)") + c.packed + "}") << c.value;
  }
  EXPECT_EQ(text(false, "Zürich"), R"({"ok":false,"error":"Z\u00fcrich"})");

  // Cut into pieces of 7 bytes, the text is the same and every piece but the
  // last is full.
  OrderedJson rows = OrderedJson::array();
  for (int i = 0; i < 50; ++i)
    rows.push_back({{"id", std::to_string(i)}, {"name", "Café " + std::to_string(i)}});
  const std::string whole = text(true, rows);
  auto pieces = Bridge::packed_envelope_pieces(true, rows, 7);
  ASSERT_GT(pieces.size(), 2u);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), 7u);
  EXPECT_EQ(text(true, rows, 7), whole);
  for (unsigned char ch : whole) EXPECT_LT(ch, 0x80);
}

// A listing written ahead of time crosses as its record tree would: its own
// packed text as it stands (which reads back as the tree, see
// transaction_list_test.cpp) or, without one, the tree's packed text,
// whatever the piece size; and the same plain envelope.
TEST(Bridge, WrittenListingCrossesAsItsTree) {
  using commands::OrderedJson;
  std::vector<models::Transaction> rows(3);
  rows[0].id = "a";
  rows[0].description = "Café \"q\" \x01 😀";
  rows[0].amount = *models::Decimal::parse("10.50");
  rows[1].id = "b";
  rows[1].payee = "Zürich";
  rows[1].is_split = true;
  rows[2].id = "c";
  rows[2].parent_transaction_id = "b";
  rows[2].notes = "bad \xff";
  const models::TransactionList list{rows};
  const OrderedJson tree = models::encode_keys_sorted(list.rows);
  const OrderedJson tree_reply{{"status", "ok"}, {"value", tree}};
  // Written with its packed text alone (the window's calls), with both and
  // with the plain one alone.
  for (auto forms :
       {models::WrittenForms::Packed, models::WrittenForms::Both, models::WrittenForms::Plain}) {
    const bool packed = forms != models::WrittenForms::Plain;
    const OrderedJson reply{
        {"status", "ok"},
        {"value", models::written_transactions(list.rows, models::KeyOrder::Sorted, forms)}};
    ASSERT_TRUE(commands::is_written(reply["value"]));
    EXPECT_EQ(commands::written_packed(reply["value"]).empty(), !packed);
    for (size_t piece : {size_t{5}, std::string::npos}) {
      auto joined = [&](const OrderedJson& v) {
        std::string all;
        for (const auto& p : Bridge::packed_envelope_pieces(true, v, piece)) all += p;
        return all;
      };
      if (packed)
        EXPECT_EQ(joined(reply), R"({"ok":true,"packed":{"status":"ok","value":)" +
                                     std::string(commands::written_packed(reply["value"])) + "}}");
      else
        EXPECT_EQ(joined(reply), joined(tree_reply));
    }
    EXPECT_EQ(Bridge::envelope(true, reply), Bridge::envelope(true, tree_reply));
  }
}

// Past its spill size a reply's text lands in a memory file holding
// exactly the bytes the pieces would, sealed so that nobody can change it
// once it is handed on; below it, it stays in pieces. The large case grows
// the file past its first size in the middle of one long string.
TEST(Bridge, LargeReplyGoesIntoASealedMemoryFile) {
  using commands::OrderedJson;
  OrderedJson rows = OrderedJson::array();
  for (int i = 0; i < 2000; ++i)
    rows.push_back({{"id", std::to_string(i)}, {"name", "Café " + std::to_string(i)}});
  const OrderedJson small = rows;
  const OrderedJson large{{"rows", rows}, {"blob", std::string(9u << 20, 'x')}};
  auto joined = [](const std::vector<std::string>& pieces) {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
  };
  auto file_bytes = [](int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), st.st_size);
    return bytes;
  };
  struct Case {
    const char* name;
    bool ok;
    const OrderedJson& value;
    size_t spill_at;
    bool in_file;
  } cases[] = {
      {"small, never spills", true, small, std::string::npos, false},
      {"small under its spill size", true, small, 1u << 20, false},
      {"small past a tiny spill size", true, small, 16, true},
      {"large past the window's spill size", true, large, 256u * 1024u, true},
      {"large error", false, large, 256u * 1024u, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected =
        joined(Bridge::packed_envelope_pieces(c.ok, c.value, std::string::npos));
    ReplyText text = Bridge::packed_envelope(c.ok, c.value, 4096, c.spill_at);
    EXPECT_EQ(text.size, expected.size());
    if (!c.in_file) {
      EXPECT_EQ(text.fd.get(), -1);
      EXPECT_EQ(joined(text.pieces), expected);
      continue;
    }
    ASSERT_GE(text.fd.get(), 0);
    EXPECT_TRUE(text.pieces.empty());
    EXPECT_TRUE(text.sealed);
    EXPECT_EQ(::fcntl(text.fd.get(), F_GET_SEALS), reply_file_seals());
    EXPECT_EQ(file_bytes(text.fd.get()), expected);
    // Sealed: no write, no change of length, no writable shared mapping.
    EXPECT_EQ(::pwrite(text.fd.get(), "y", 1, 0), -1);
    EXPECT_NE(::ftruncate(text.fd.get(), 1), 0);
    EXPECT_NE(::ftruncate(text.fd.get(), static_cast<off_t>(expected.size() + 1)), 0);
    EXPECT_EQ(::mmap(nullptr, text.size, PROT_READ | PROT_WRITE, MAP_SHARED, text.fd.get(), 0),
              MAP_FAILED);
    EXPECT_EQ(::fcntl(text.fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
}

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("vk-window-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(WindowStateFile, RoundTripsPrivatelyAndKeepsTheMinimum) {
  auto file = dir_ / "app" / "window-state.json";
  EXPECT_FALSE(load_window_state(file, 800, 600).has_value());
  WindowGeometry g{1000, 700, true, 10, 20, true};
  save_window_state(file, g);
  EXPECT_EQ(load_window_state(file, 800, 600), g);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  save_window_state(file, {300, 200, false, 0, 0, false});
  auto small = load_window_state(file, 800, 600);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 800);
  EXPECT_EQ(small->height, 600);
  EXPECT_FALSE(small->has_position);
  for (const char* junk :
       {"", "[]", "{\"width\":\"wide\",\"height\":1}", "{\"width\":1e9,\"height\":700}"}) {
    std::ofstream(file) << junk;
    EXPECT_FALSE(load_window_state(file, 800, 600).has_value()) << junk;
  }
}

TEST(WindowStatePath, FollowsTheConfigFolder) {
  auto env = base::fixed_environment({{"HOME", "/home/u"}});
  EXPECT_EQ(window_state_path(env, "id"), "/home/u/.config/id/window-state.json");
  auto xdg = base::fixed_environment({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}});
  EXPECT_EQ(window_state_path(xdg, "id"), "/cfg/id/window-state.json");
  EXPECT_TRUE(window_state_path(base::fixed_environment({}), "id").empty());
}

TEST(Painting, OnTheProcessorOnlyWhereNoRenderNodeIsFound) {
  const auto dri =
      std::filesystem::temp_directory_path() / ("vk-dri-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dri);
  EXPECT_FALSE(has_render_node(dri)) << "no folder at all";
  std::filesystem::create_directories(dri);
  EXPECT_FALSE(has_render_node(dri)) << "an empty folder";
  std::ofstream(dri / "card0").put('x');
  EXPECT_FALSE(has_render_node(dri)) << "a display device is no render node";
  std::ofstream(dri / "renderD128").put('x');
  EXPECT_TRUE(has_render_node(dri));
  std::filesystem::remove_all(dri);

  // A choice already in the environment is left as it stands.
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
  paint_on_processor_without_gpu();
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  EXPECT_FALSE(painting_on_processor()) << "\"0\" paints through GL, canvases too";
  ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  paint_on_processor_without_gpu();
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"),
               has_render_node("/dev/dri") ? nullptr : "1");
  EXPECT_EQ(painting_on_processor(), !has_render_node("/dev/dri"));
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "", 1);
  EXPECT_FALSE(painting_on_processor()) << "an empty value is no choice";
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
  EXPECT_TRUE(painting_on_processor());
  ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

}  // namespace
}  // namespace vk::desktop
