/*
 * Checks the application's wiring as the page and the shell see it: the window and plugin settings
 * from app_config, the permission grant checked against the "main" window label, the embedded page
 * store compared byte for byte with the built page folder, the file path taken from parsed
 * command-line matches, the menu layout and the lane each command runs on. Each test reads only
 * the values its app function returns, so the tests need no order among them. The lane test walks
 * commands::kCommandNames, so a new command is checked as soon as it is listed there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/config.h"
#include "app/lanes.h"
#include "app/page_store.h"
#include "app/setup.h"
#include "commands/dispatch.h"
#include "support/temp_dir.h"

using namespace vellora;
namespace fs = std::filesystem;

// The icon buffer holds four bytes per pixel for a square of icon_size pixels: 32 * 32 * 4 = 4096.
TEST(Config, WindowIdentityAndServices) {
  auto c = app::app_config();
  EXPECT_EQ(c.product_name, "Vellora");
  EXPECT_EQ(c.identifier, "app.vellora");
  EXPECT_EQ(c.version, "1.0.8");
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.url, "index.html");
  EXPECT_EQ(c.window.title, "Vellora");
  EXPECT_EQ(c.window.width, 1200);
  EXPECT_EQ(c.window.height, 800);
  EXPECT_EQ(c.icon_size, 32);
  EXPECT_EQ(app::kWindowIconRgbaSize, 4096u);
  ASSERT_EQ(c.cli.args.size(), 1u);
  EXPECT_EQ(c.cli.args[0].name, "file");
  EXPECT_EQ(c.cli.args[0].description, "The file to open");
  EXPECT_EQ(c.plugins["cli"]["description"], "Vellora CLI");
  EXPECT_TRUE(c.plugins["updater"]["endpoints"].is_array());
  EXPECT_TRUE(c.plugins["updater"].contains("pubkey"));
}

TEST(Config, PermissionGrant) {
  auto p = app::app_permissions();
  ASSERT_TRUE(p) << p.error();
  // check_permission answers nullopt when the window may call the command and a value when it may
  // not, so the two loops test both sides of the grant.
  EXPECT_EQ(p->commands.size(), 102u);
  for (const char* key :
       {"plugin:window|set_title", "plugin:dialog|open", "plugin:dialog|save",
        "plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm",
        "plugin:event|listen", "plugin:event|unlisten", "plugin:path|resolve_directory",
        "plugin:path|join", "plugin:app|version", "plugin:menu|new", "plugin:menu|popup",
        "plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart",
        "plugin:opener|open_url"})
    EXPECT_EQ(platform::check_permission(*p, key, "main"), std::nullopt) << key;
  // Only the presence of a refusal is checked here, not its wording.
  for (const char* key : {"plugin:window|set_size", "plugin:window|close", "plugin:cli|cli_matches",
                          "plugin:window|set_fullscreen", "plugin:fs|read_file"})
    EXPECT_TRUE(platform::check_permission(*p, key, "main")) << key;
  EXPECT_EQ(p->opener_urls,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

// Store keys are "/" plus the path below the built folder with forward slashes, so a file at
// assets/app.js is looked up as "/assets/app.js".
TEST(PageStore, EveryBuiltFileRoundTrips) {
  fs::path dist = VELLORA_PAGE_DIST;
  auto store = app::embedded_store();
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    on_disk.insert(key);
    std::ifstream in(e.path(), std::ios::binary);
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto got = store->get(key);
    ASSERT_TRUE(got) << key;
    EXPECT_TRUE(*got == want) << key << " differs";
  }
  std::set<std::string> keys;
  for (size_t i = 0; i < app::kPageStoreCount; ++i) keys.insert(app::kPageStoreEntries[i].key);
  // Comparing the sets catches both a built file that was not embedded and an embedded entry with
  // no file behind it.
  EXPECT_EQ(keys, on_disk);
  EXPECT_TRUE(on_disk.count("/index.html"));
  EXPECT_FALSE(store->get("/no-such-file"));
  // A key without its leading slash is not found.
  EXPECT_FALSE(store->get("index.html"));
  // The bare root resolves to the index page's key.
  auto index = platform::resolve_page_request(*store, "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->key, "/index.html");
}

// An existing file comes back canonical, with the symlink and the "." part resolved. A path that
// cannot be resolved comes back as written, and so does an empty one. A missing "file" key, a
// non-string value or a failed match gives nullopt.
TEST(Setup, CliOpenPayload) {
  vellora::testing::TempDir tmp;
  fs::path dir = tmp.path();
  std::ofstream(dir / "a.md") << "x";
  fs::create_symlink(dir / "a.md", dir / "link.md");
  auto canon = fs::canonical(dir / "a.md").string();
  // Wraps a JSON object as a successful match result, so each case reads like a parsed command
  // line.
  auto matches = [](nlohmann::json j) { return Result<nlohmann::json>(std::move(j)); };
  EXPECT_EQ(app::cli_open_payload(matches({{"file", (dir / "link.md").string()}})), canon);
  EXPECT_EQ(app::cli_open_payload(matches({{"file", (dir / "." / "a.md").string()}})), canon);
  EXPECT_EQ(app::cli_open_payload(matches({{"file", "no/such.md"}})), "no/such.md");
  EXPECT_EQ(app::cli_open_payload(matches({{"file", ""}})), "");
  EXPECT_EQ(app::cli_open_payload(matches(nlohmann::json::object())), std::nullopt);
  EXPECT_EQ(app::cli_open_payload(matches({{"file", 5}})), std::nullopt);
  EXPECT_EQ(app::cli_open_payload(Result<nlohmann::json>(make_error("bad option"))), std::nullopt);
}

TEST(Setup, MenuShape) {
  auto m = app::app_menu();
  ASSERT_EQ(m.submenus.size(), 2u);
  EXPECT_EQ(m.submenus[0].id, "app");
  EXPECT_EQ(m.submenus[0].title, "Vellora");
  EXPECT_EQ(m.submenus[0].items.size(), 9u);
  EXPECT_EQ(m.submenus[0].items[0].kind, platform::MenuItemKind::About);
  EXPECT_EQ(m.submenus[0].items[0].text, "Vellora");
  EXPECT_EQ(m.submenus[0].items[0].about.comments,
            "A sleek, modern markdown editor for power users.");
  EXPECT_EQ(m.submenus[0].items[8].kind, platform::MenuItemKind::Quit);
  EXPECT_EQ(m.submenus[1].id, "edit");
  EXPECT_EQ(m.submenus[1].title, "Edit");
  EXPECT_EQ(m.submenus[1].items.size(), 7u);
  EXPECT_EQ(m.submenus[1].items[6].kind, platform::MenuItemKind::SelectAll);
}

// What the page relies on: the file commands on one lane of one thread (their order
// holds), and nothing slow there; every command on a lane named explicitly.
TEST(Lanes, FileCommandsKeepTheirOrderAndNothingSlowWaitsAmongThem) {
  // Maps each lane name to its thread count. A command's lane must appear here to count as
  // existing.
  std::map<std::string, unsigned> threads;
  for (const auto& lane : app::command_lanes()) threads[lane.name] = lane.threads;
  EXPECT_EQ(app::command_lanes().front().name, "files");
  EXPECT_EQ(threads["files"], 1u);
  EXPECT_EQ(threads["git"], 1u);
  const std::set<std::string> slow = {"parse_markdown", "get_knowledge_graph", "get_backlinks",
                                      "resolve_wikilink", "search_workspace"};
  std::set<std::string> lanes_of_slow;
  // Commands starting with "git_" must be on the git lane and the five slow ones must be off both
  // shared lanes. Every other command must be on files.
  for (auto name : commands::kCommandNames) {
    std::string command(name);
    std::string lane = app::lane_of(command);
    ASSERT_TRUE(threads.count(lane)) << command << " on " << lane;
    // rfind with a start of 0 only matches at the front, so this is a starts-with test.
    if (command.rfind("git_", 0) == 0)
      EXPECT_EQ(lane, "git") << command;
    else if (slow.count(command))
      lanes_of_slow.insert(lane);
    else
      EXPECT_EQ(lane, "files") << command;
  }
  EXPECT_EQ(lanes_of_slow.count("files"), 0u);
  EXPECT_EQ(lanes_of_slow.count("git"), 0u);
  // Five slow commands land on four lanes other than files and git, so at least two of them share
  // a lane.
  EXPECT_EQ(lanes_of_slow.size(), 4u) << "the preview and three walks, each apart";
  // The lane of parse_markdown must run at least two threads at once.
  EXPECT_GE(threads[app::lane_of("parse_markdown")], 2u);
  // A name no lane claims falls back to the files lane.
  EXPECT_EQ(app::lane_of("no_such_command"), "files");
}
