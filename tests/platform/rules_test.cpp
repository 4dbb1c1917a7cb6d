/*
 * Tests the platform's rules that need no display: how bundled page files are found and typed,
 * which commands and opener links permissions admit, what counts as the page's origin, how the
 * command line is parsed, where per-user folders lie, and how local images are resolved and read.
 * MapStore serves a fixed map through the PageStore interface, while TempDir builds real files,
 * links and a FIFO for the image route. The folder tests change the process environment, and the
 * second restores HOME when it is done.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/platform.h"
#include "support/temp_dir.h"

using namespace vellora::platform;
namespace fs = std::filesystem;
using vellora::testing::TempDir;

namespace {

class MapStore final : public PageStore {
 public:
  // The map is taken by value and moved in, so the store owns its files for its whole lifetime.
  explicit MapStore(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}
  // std::less<> makes the map's comparator transparent, so find takes the string_view key directly
  // without building a std::string.
  std::optional<std::string> get(std::string_view key) const override {
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace

TEST(PageStore, RequestResolution) {
  MapStore store({{"/index.html", "<html>"},
                  {"/assets/index-abc.css", "body{}"},
                  {"/welcome.md", "# hi"},
                  {"/docs.html", "<docs>"},
                  {"/guide/index.html", "<guide>"}});
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  } cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.css", "/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/welcome.md", "/welcome.md", "text/markdown; charset=utf-8"},
      {"/docs", "/docs.html", "text/html; charset=utf-8"},
      {"/guide", "/guide/index.html", "text/html; charset=utf-8"},
      {"/no/such/file.js", "/index.html", "text/html; charset=utf-8"},
      {"/assets/", "/index.html", "text/html; charset=utf-8"},
  };
  // "/" and "" both give index.html. An exact key is served as is. A name without an extension
  // tries ".html" and then "/index.html", so "/docs" finds docs.html and "/guide" finds
  // guide/index.html. Anything else, a path ending in "/" included, falls back to index.html. The
  // type follows the key that was found, not the path asked for.
  for (const auto& c : cases) {
    auto f = resolve_page_request(store, c.path);
    ASSERT_TRUE(f) << c.path;
    EXPECT_EQ(f->key, c.key) << c.path;
    EXPECT_EQ(f->content_type, c.type) << c.path;
  }
  // With no index.html the fallback has nothing to return, so resolution fails even for "/".
  MapStore empty({});
  EXPECT_FALSE(resolve_page_request(empty, "/"));
}

TEST(PageStore, ContentTypes) {
  std::map<std::string, std::string> cases = {
      {"a.js", "text/javascript; charset=utf-8"},
      {"KaTeX_Main.woff2", "font/woff2"},
      {"f.woff", "font/woff"},
      {"f.ttf", "font/ttf"},
      {"logo.png", "image/png"},
      {"x.SVG", "image/svg+xml"},
      {"noext", "application/octet-stream"},
      {"a.wasm", "application/wasm"},
  };
  // The type comes from the extension in any case, so x.SVG is image/svg+xml. Text types carry a
  // UTF-8 charset, fonts and images do not, and a name without an extension is
  // application/octet-stream.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Permissions, CheckAndRejectionText) {
  Permissions p;
  p.windows = {"main"};
  p.commands = {"plugin:window|set_title", "plugin:dialog|open"};
  // A command passes only when its exact name and the window's label are both listed. Names are
  // compared whole, so a trailing space fails, and the refusal text quotes the name as it was
  // sent, space and all.
  EXPECT_EQ(check_permission(p, "plugin:window|set_title", "main"), std::nullopt);
  EXPECT_EQ(check_permission(p, "plugin:window|set_size", "main"),
            "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(check_permission(p, "plugin:dialog|open", "other"),
            "Command plugin:dialog|open not allowed by ACL");
  EXPECT_EQ(check_permission(p, "plugin:window|set_title ", "main"),
            "Command plugin:window|set_title  not allowed by ACL");
}

TEST(Permissions, OpenerScope) {
  Permissions p;
  p.opener_urls = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (const char* ok :
       {"https://example.com/a?b#c", "http://x", "mailto:a@b.c", "tel:+123", "HTTPS://EXAMPLE.COM"})
    EXPECT_TRUE(opener_allows(p, ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "ftp://x", "https://", "javascript:alert(1)",
                          "https://a b", "https://a\nb", "", "vellora://localhost/", "httpsx://a"})
    EXPECT_FALSE(opener_allows(p, bad)) << bad;
}

TEST(Permissions, OpenerRefusesMailAttachments) {
  Permissions p;
  p.opener_urls = {"mailto:*", "https://*"};
  // Among allowed addresses, a mailto field named attach or attachment refuses the link: in any
  // case, escaped, without a value, or after a second "?". Field names that only contain the word,
  // and values that mention it, still open, and an https query with attach is not checked this
  // way.
  for (const char* ok : {"mailto:a@b.c?subject=attach&body=attachment", "mailto:a@b.c?attached=1",
                         "mailto:a@b.c?cc=x@y.z&subject=%61", "https://x/?attach=1"})
    EXPECT_TRUE(opener_allows(p, ok)) << ok;
  for (const char* bad :
       {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c?subject=x&attachment=~/.ssh/id_rsa",
        "MAILTO:a@b.c?ATTACH=/x", "mailto:a@b.c?%61ttach=/x", "mailto:a@b.c?attach",
        "mailto:a@b.c?subject=x?attach=/x", "mailto:?Attachment=file:///x"})
    EXPECT_FALSE(opener_allows(p, bad)) << bad;
}

// A mail program reads the query decoded, split on "&" and ";", with NUL, control and
// white-space characters around a name dropped, in any case: every such spelling of an
// attachment is refused, and links that only name ordinary fields still open.
TEST(Permissions, OpenerRefusesEverySpellingOfAnAttachment) {
  Permissions p;
  p.opener_urls = {"mailto:*"};
  const char* bad[] = {
      "mailto:a@b.c?attach%00=/etc/passwd",         // NUL after the name
      "mailto:a@b.c?%00attach=/etc/passwd",         // and before it
      "mailto:a@b.c?attach%00junk=/etc/passwd",     // a C string ends at the NUL
      "mailto:a@b.c?subject=x;attach=/etc/passwd",  // ";" separates fields too
      "mailto:a@b.c?attach%0B=/etc/passwd",         // vertical tab
      "mailto:a@b.c?%09%0D%0A%20attach%1F%7F=/x",   // controls and spaces around it
      "mailto:a@b.c?%C2%A0attachment%E2%80%83=/x",  // Unicode white space
      "mailto:a@b.c?AtTaChMeNt=/x",                 // any case
      "mailto:a@b.c?%41TTACH=/x",                   // an escaped letter
      "mailto:a@b.c?subject=x%26attach=/x",         // "&" escaped: split after decoding
      "mailto:a@b.c?subject=x%3Battach=/x",         // ";" escaped
      "mailto:a@b.c%3Fattach=/x",                   // "?" escaped
      "mailto:a@b.c?body=x&attach%3D/etc/passwd",   // "=" escaped
      "mailto:a@b.c?subject=%zz&attach=/x",         // a bad escape elsewhere
      "mailto:a@b.c?;attach=/x",
      "mailto:a@b.c?&&attachment",
  };
  // The query is decoded before it is split, so an escaped "&", ";" or "?" still starts a new
  // field. A malformed escape in one field does not hide an attachment named in another.
  for (const char* url : bad) EXPECT_FALSE(opener_allows(p, url)) << url;
  const char* good[] = {
      "mailto:a@b.c",
      "mailto:a@b.c,d@e.f",
      "mailto:a@b.c?subject=Hello%20there&body=Line%0D%0Anext",
      "mailto:a@b.c?cc=d@e.f;bcc=g@h.i",
      "mailto:?to=a@b.c&subject=attach&body=attachment%20follows",
      "mailto:a@b.c?subject=x%3Dattach",
      "mailto:a@b.c?attached=1&attachments=2&xattach=3",
      "MAILTO:A@B.C?SUBJECT=%61",
  };
  // An escaped "=" stays inside the value it belongs to: "subject=x%3Dattach" decodes to
  // subject=x=attach, whose field name is subject, so the link opens.
  for (const char* url : good) EXPECT_TRUE(opener_allows(p, url)) << url;
}

TEST(Bridge, PageOrigin) {
  // Only the app scheme on host localhost, with or without a path or fragment, is the page's
  // origin. A port, user info, a longer host name, another host or scheme, the image scheme and
  // empty text are all refused.
  for (const char* ok :
       {"vellora://localhost", "vellora://localhost/", "vellora://localhost/index.html#x"})
    EXPECT_TRUE(on_page_origin(ok)) << ok;
  for (const char* bad : {"", "vellora://localhost.evil/", "vellora://localhost:81/",
                          "vellora://localhost@evil/", "vellora://other/", "https://localhost/",
                          "vellora-image://localhost/x.png", "about:blank", "vellora://localhostx"})
    EXPECT_FALSE(on_page_origin(bad)) << bad;
}

TEST(CommandLine, Parse) {
  CliConfig cli{"Vellora CLI", {{"file", 1, true, "The file to open"}}};
  // With no arguments the result is an empty object rather than a failure. "--" ends the options,
  // so "-odd.md" is taken as the file, and a lone "-" is an ordinary value. Unknown options, a
  // second file, and --help or --version all make parsing fail rather than produce a value.
  auto none = parse_command_line(cli, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nlohmann::json::object());
  auto one = parse_command_line(cli, {"notes/a.md"});
  ASSERT_TRUE(one);
  EXPECT_EQ((*one)["file"], "notes/a.md");
  auto dash = parse_command_line(cli, {"--", "-odd.md"});
  ASSERT_TRUE(dash);
  EXPECT_EQ((*dash)["file"], "-odd.md");
  auto stdin_name = parse_command_line(cli, {"-"});
  ASSERT_TRUE(stdin_name);
  EXPECT_EQ((*stdin_name)["file"], "-");
  for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"},
                                       {"-x", "a.md"},
                                       {"a.md", "b.md"},
                                       {"--help"},
                                       {"a.md", "--version"}})
    EXPECT_FALSE(parse_command_line(cli, bad)) << bad[0];
}

TEST(Folders, XdgAndHomeFallback) {
  // An absolute XDG value is used as given; a relative one is ignored, as the XDG base directory
  // rules say, so the data folder falls back to $HOME/.local/share. The same fallback gives
  // $HOME/.cache for an unset cache variable.
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/u", 1);
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(config_dir("app.vellora"), "/tmp/cfg/app.vellora");
  EXPECT_EQ(data_dir("app.vellora"), "/home/u/.local/share/app.vellora");
  EXPECT_EQ(cache_dir("app.vellora"), "/home/u/.cache/app.vellora");
}

TEST(Folders, EmptyOrUnsetHomeFallsBackToThePasswordDatabase) {
  // The page's "appConfig" and the settings store must name one folder, so the
  // platform takes the home folder by base's rule, not $HOME as it stands.
  const std::string saved = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("XDG_DATA_HOME");
  struct passwd* pw = getpwuid(getuid());
  // The expected folder comes from the password database's entry for this user, so the test needs
  // a non-empty home there.
  ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
  const std::string expect = std::string(pw->pw_dir) + "/.local/share/app.vellora";
  setenv("HOME", "", 1);
  // An empty HOME and an unset HOME both lead to the password database's home.
  EXPECT_EQ(data_dir("app.vellora"), expect);
  unsetenv("HOME");
  EXPECT_EQ(data_dir("app.vellora"), expect);
  setenv("HOME", saved.c_str(), 1);
}

TEST(ImageRoute, OnlyImageFiles) {
  TempDir t;
  auto png = t.write("pics/a b.png", "x");
  auto svg = t.write("pics/d.SVG", "<svg/>");
  auto txt = t.write("notes/secret.txt", "x");
  fs::create_directories(t / "folder.png");
  fs::create_symlink(txt, t / "pics/disguised.png");
  fs::create_symlink(png, t / "pics/alias.jpg");
  std::string base = t.path();

  // A request is percent-decoded ("a%20b" names "a b") and must name an existing plain file with
  // an image extension. A link whose target is the text file is refused, while alias.jpg pointing
  // at a PNG is served as image/jpeg, so the type follows the name that was asked for. Relative
  // paths, an escaped NUL, bad or cut-off escapes, folders, missing files and /dev/null are
  // refused.
  auto ok = resolve_image_request(base + "/pics/a%20b.png");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->path, png);
  EXPECT_EQ(ok->content_type, "image/png");
  auto s = resolve_image_request(base + "/pics/d.SVG");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->content_type, "image/svg+xml");
  auto alias = resolve_image_request(base + "/pics/alias.jpg");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->content_type, "image/jpeg");

  for (std::string bad :
       {base + "/notes/secret.txt", base + "/pics/disguised.png", base + "/folder.png",
        base + "/pics/missing.png", std::string("relative.png"), base + "/pics/a%00.png",
        base + "/pics/%zz.png", base + "/pics/", std::string("/dev/null"), base + "/pics/a%2"})
    EXPECT_FALSE(resolve_image_request(bad)) << bad;
}

// What the route reads: a plain file at most the limit long; a sparse file that claims
// more, a FIFO or a device is refused before anything is read (a FIFO without a writer
// would otherwise block, a device never end).
TEST(ImageRoute, ReadsOnlyPlainFilesWithinTheLimit) {
  TempDir t;
  auto small = t.write("a.png", std::string(3000, 'x'));
  // The limit is inclusive: a 3000-byte file reads with a limit of 3000 and fails with 2999.
  auto read = read_image_file(small);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::string(3000, 'x'));
  EXPECT_TRUE(read_image_file(small, 3000));
  EXPECT_FALSE(read_image_file(small, 2999));

  // Pieces of 64 KiB: a file of several pieces and an odd tail comes whole.
  std::string big;
  // 300000 bytes are four full pieces of 65536 (262144 bytes) and a tail of 37856. The byte
  // pattern changes from byte to byte, so a piece that is lost, doubled or moved shows in the
  // comparison.
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>(i * 7));
  auto several = read_image_file(t.write("b.png", big));
  ASSERT_TRUE(several);
  EXPECT_EQ(*several, big);

  auto sparse = t / "huge.png";
  { std::ofstream(sparse).flush(); }
  // truncate makes a sparse file one byte over the limit, refused from its size alone; the 64 GiB
  // case after it takes the same refusal.
  ASSERT_EQ(truncate(sparse.c_str(), static_cast<off_t>(kImageSizeLimit) + 1), 0);
  EXPECT_EQ(read_image_file(sparse).error(), "image too large");
  ASSERT_EQ(truncate(sparse.c_str(), off_t{64} << 30), 0);
  EXPECT_EQ(read_image_file(sparse).error(), "image too large");
  // The limit is 64 MiB, which is 67108864 bytes.
  EXPECT_EQ(kImageSizeLimit, std::size_t{64} << 20);

  auto fifo = t / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(resolve_image_request(fifo));
  EXPECT_EQ(read_image_file(fifo).error(), "not a file");
  EXPECT_EQ(read_image_file("/dev/zero").error(), "not a file");
  // A file that holds more than its size said when it was opened (as one growing while
  // it is read does; a /proc file always says 0).
  EXPECT_EQ(read_image_file("/proc/self/status").error(), "the file changed while it was read");
  EXPECT_FALSE(read_image_file(t / "missing.png"));
  fs::create_symlink(small, t / "link.png");
  // read_image_file refuses a symbolic link even when its target is a readable image, so it
  // expects the path that resolution has already settled on.
  EXPECT_FALSE(read_image_file(t / "link.png"));
}

TEST(PagePolicy, ContentSecurityPolicy) {
  std::string csp = page_content_security_policy();
  // Each expected directive is searched for as a substring, so their order in the policy does not
  // matter, only their exact spelling.
  for (const char* part :
       {"script-src 'self'", "object-src 'none'", "base-uri 'none'", "frame-src 'none'",
        "style-src 'self' 'unsafe-inline'",
        "font-src 'self' data:", "img-src 'self' data: blob: vellora-image: https: http:"})
    EXPECT_NE(csp.find(part), std::string::npos) << part;
  // The policy must carry no default-src, so only the directives it lists restrict what the page
  // loads.
  EXPECT_EQ(csp.find("default-src"), std::string::npos);
}
