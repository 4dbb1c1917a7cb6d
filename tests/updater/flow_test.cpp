// The whole update road against a real HTTPS server on 127.0.0.1: check, download with
// events, signature check, install into a temp prefix. Only a good release installs;
// every other case leaves the installed program as it was and answers its message.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "https_server.h"
#include "platform/updater/updater.h"
#include "test_support.h"

using namespace vellora::updater;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// The program each case starts from; every case that does not install must leave exactly these
// bytes at the executable's path.
const std::string kOld = "#!/bin/sh\necho old vellora\n";

// Filled from libsodium's random source, so the 300 KiB README stays close to that size after
// gzip.
std::string random_bytes(size_t n) {
  std::string s(n, '\0');
  randombytes_buf(s.data(), n);
  return s;
}

// Splices the platforms member in as raw text, so cases can drop or alter fields; notes and
// pub_date stay fixed and are read back by the endpoint test below.
std::string doc(const std::string& version, const std::string& platforms_member) {
  return R"({"version":")" + version +
         R"(","notes":"Fixes *things*","pub_date":"2026-12-01T00:00:00Z",)" + platforms_member +
         "}";
}
// A platforms member with a single linux-x86_64 entry, the target the checks below expect.
std::string platform_entry(const std::string& url, const std::string& sig) {
  return R"("platforms":{"linux-x86_64":{"url":")" + url + R"(","signature":")" + sig + R"("}})";
}

// Members are initialised in declaration order, so pkg, sig and pkg_url can use server and the
// members above them; sig is the package signed with the trusted key.
struct Goods {
  HttpsServer& server;
  std::string exe = native_elf();
  std::string pkg = tar_gz({{"vellora", native_elf()}, {"README", random_bytes(300 * 1024)}});
  std::string sig = sign(pkg, materials().seckey);
  std::string pkg_url = server.url("/vellora.tar.gz");
  // Route's last field is the redirect location, used only by the 302 routes; here it stays empty.
  void serve_doc(const std::string& json) {
    server.set("/update.json", Route{200, json, "application/json", false, ""});
  }
  // With chunked set the package goes out without Content-Length, which the download's start event
  // sees as no length.
  void serve_pkg(const std::string& bytes, bool chunked = false) {
    server.set("/vellora.tar.gz", Route{200, bytes, "application/gzip", chunked, ""});
  }
  // Version 1.0.9 is newer than the 1.0.8 every check passes as current, so a release served here
  // is offered as an update.
  void serve_release(const std::string& bytes, const std::string& signature) {
    serve_pkg(bytes);
    serve_doc(doc("1.0.9", platform_entry(pkg_url, signature)));
  }
};

enum class Outcome { NoUpdate, Installed, Failed };

struct Case {
  const char* name;
  std::function<void(Goods&)> serve;
  Outcome outcome;
  std::string message = "";   // the failure's text
  bool exact = true;          // else: the text contains `message`
  std::string endpoint = "";  // instead of the server's /update.json
};

// Toggles the lowest bit of one byte: same size, one bit away from what was signed.
std::string flip_byte(std::string s, size_t at) {
  s[at] ^= 0x01;
  return s;
}

// A signature made by another key, relabelled with our key id: only the Ed25519
// check itself can catch it.
std::string forged_key_id(const std::string& other_sig_b64) {
  // The signature is Base64 text whose second line is itself Base64 of a record; eight bytes from
  // offset 2 of that record are taken from our public key's record, and both layers are encoded
  // again.
  std::string file = unbase64(other_sig_b64);
  std::string ours_pub = unbase64(materials().pubkey_b64);
  std::string our_record = unbase64(ours_pub.substr(ours_pub.find('\n') + 1, 56));
  size_t l1 = file.find('\n') + 1, l2 = file.find('\n', l1);
  std::string record = unbase64(file.substr(l1, l2 - l1));
  record.replace(2, 8, our_record.substr(2, 8));
  return base64(file.substr(0, l1) + base64(record) + file.substr(l2));
}

std::string changed_trusted_comment(const std::string& sig_b64) {
  std::string file = unbase64(sig_b64);
  // The search starts past the first line; 17 is the length of "trusted comment: ", so at points
  // at the comment's first character, which is changed to X or Y so that it always differs.
  size_t at = file.find("trusted comment: ", file.find('\n')) + 17;
  file[at] = file[at] == 'X' ? 'Y' : 'X';
  return base64(file);
}

}  // namespace

TEST(UpdaterFlow, TableAgainstLocalServer) {
  const auto& m = materials();
  // The stranger server presents a certificate other than m.cert, the one the settings trust, for
  // the untrusted-certificate case.
  HttpsServer server(m.cert, m.key);
  HttpsServer stranger(m.stranger_cert, m.stranger_key);
  Goods g{server};
  // Signed by a different secret key; its key identifier is not ours, which the forged case then
  // hides.
  const std::string other_sig = sign(g.pkg, m.other_seckey);
  const std::string legacy_sig = sign(g.pkg, m.seckey, true);

  // All cases share one server, cleared and served afresh by each case's serve function.
  const Case cases[] = {
      {"204 means no update",
       [](Goods& g) {
         // An empty 204 answer is read as no update, not as a failure.
         g.server.set("/update.json", Route{204, "", "", false, ""});
       },
       Outcome::NoUpdate},
      {"same version",
       [](Goods& g) { g.serve_doc(doc("1.0.8", platform_entry(g.pkg_url, g.sig))); },
       Outcome::NoUpdate},
      {"older version",
       [](Goods& g) { g.serve_doc(doc("1.0.7", platform_entry(g.pkg_url, g.sig))); },
       Outcome::NoUpdate},
      {"newer version installs", [](Goods& g) { g.serve_release(g.pkg, g.sig); },
       Outcome::Installed},
      {"legacy signature installs", [&](Goods& g) { g.serve_release(g.pkg, legacy_sig); },
       Outcome::Installed},
      {"no Content-Length still installs",
       [](Goods& g) {
         // The second call replaces the package route with one sent without Content-Length.
         g.serve_release(g.pkg, g.sig);
         g.serve_pkg(g.pkg, true);
       },
       Outcome::Installed},
      {"url and signature at the top level",
       [](Goods& g) {
         g.serve_pkg(g.pkg);
         // url and signature sit at the document's top level instead of under platforms.
         g.serve_doc(doc("1.0.9", R"("url":")" + g.pkg_url + R"(","signature":")" + g.sig + "\""));
       },
       Outcome::Installed},
      {"redirect to HTTPS is followed",
       [](Goods& g) {
         g.serve_release(g.pkg, g.sig);
         // The document's address redirects to /real.json on the same HTTPS server, which serves
         // the release.
         g.server.set("/update.json",
                      Route{302, "", "text/plain", false, g.server.url("/real.json")});
         g.server.set("/real.json", Route{200, doc("1.0.9", platform_entry(g.pkg_url, g.sig)),
                                          "application/json", false, ""});
       },
       Outcome::Installed},
      {"broken JSON", [](Goods& g) { g.serve_doc(R"({"version":"1.0.9",)"); }, Outcome::Failed,
       "parse error", false},
      {"missing version", [](Goods& g) { g.serve_doc(R"({"notes":"x"})"); }, Outcome::Failed,
       "the `version` field was not set on the updater response"},
      {"missing platform entry",
       [](Goods& g) {
         // Only a windows entry, so looking up linux-x86_64 fails.
         g.serve_doc(doc(
             "1.0.9", R"("platforms":{"windows-x86_64":{"url":"https://x/y","signature":"s"}})"));
       },
       Outcome::Failed,
       "the platform `linux-x86_64` was not found in the response `platforms` object"},
      {"missing url",
       [](Goods& g) {
         g.serve_doc(doc("1.0.9", R"("platforms":{"linux-x86_64":{"signature":"s"}})"));
       },
       Outcome::Failed, "the `url` field was not set on the updater response"},
      {"missing signature",
       [](Goods& g) {
         g.serve_doc(doc("1.0.9", R"("platforms":{"linux-x86_64":{"url":")" + g.pkg_url + "\"}}"));
       },
       Outcome::Failed, "the `signature` field was not set on the updater response"},
      {"signature not Base64", [](Goods& g) { g.serve_release(g.pkg, "not base64!"); },
       Outcome::Failed, "The update signature is not valid Base64"},
      {"signed with another key", [&](Goods& g) { g.serve_release(g.pkg, other_sig); },
       Outcome::Failed, "Incompatible key identifiers"},
      {"another key under our key id",
       [&](Goods& g) { g.serve_release(g.pkg, forged_key_id(other_sig)); }, Outcome::Failed,
       "Invalid signature"},
      {"flipped byte in the package",
       [](Goods& g) {
         g.serve_release(g.pkg, g.sig);
         // The release is served first, then its package swapped for one altered in the middle;
         // the signature no longer matches.
         g.serve_pkg(flip_byte(g.pkg, g.pkg.size() / 2));
       },
       Outcome::Failed, "Invalid signature"},
      {"changed trusted comment",
       [](Goods& g) { g.serve_release(g.pkg, changed_trusted_comment(g.sig)); }, Outcome::Failed,
       "Invalid signature in the trusted comment"},
      {"older release offered as newer",
       [](Goods& g) {
         // Signed with the trusted key, but the trusted comment names 1.0.7 while the document
         // offers 1.0.9; the expected message shows the comment is compared with name, offered
         // version and target.
         g.serve_release(g.pkg,
                         sign(g.pkg, materials().seckey, false, "vellora 1.0.7 linux-x86_64"));
       },
       Outcome::Failed,
       "The package is signed as \"vellora 1.0.7 linux-x86_64\", not as \"vellora 1.0.9 "
       "linux-x86_64\""},
      {"package for another platform",
       [](Goods& g) {
         // Same check with the right version and another target in the trusted comment.
         g.serve_release(g.pkg,
                         sign(g.pkg, materials().seckey, true, "vellora 1.0.9 linux-aarch64"));
       },
       Outcome::Failed,
       "The package is signed as \"vellora 1.0.9 linux-aarch64\", not as \"vellora 1.0.9 "
       "linux-x86_64\""},
      {"signed ELF header alone",
       [](Goods& g) {
         // The first 64 bytes of the executable, packed and validly signed: the signature passes
         // and the later format check refuses the file.
         std::string p = tar_gz({{"vellora", g.exe.substr(0, 64)}});
         g.serve_release(p, sign(p, materials().seckey));
       },
       Outcome::Failed, "invalid updater binary format"},
      {"package missing",
       [](Goods& g) {
         g.serve_release(g.pkg, g.sig);
         // Replaces the package route after the release is served, so the check succeeds and the
         // download gets 404.
         g.server.set("/vellora.tar.gz", Route{404, "gone", "text/plain", false, ""});
       },
       Outcome::Failed, "Download request failed with status: 404 Not Found"},
      {"endpoint answers 500",
       [](Goods& g) {
         g.server.set("/update.json", Route{500, "oops", "text/plain", false, ""});
       },
       Outcome::Failed, "Could not fetch a valid release JSON from the remote"},
      {"plain-HTTP endpoint", [](Goods& g) { g.serve_release(g.pkg, g.sig); }, Outcome::Failed,
       "The configured updater endpoint must use the `https` protocol.", true,
       "http://127.0.0.1:" + std::to_string(server.port()) + "/update.json"},
      {"redirect to plain HTTP",
       [](Goods& g) {
         // The redirect's location is an http address; the expected text only needs to contain
         // Protocol "http".
         g.serve_release(g.pkg, g.sig);
         g.server.set("/update.json",
                      Route{302, "", "text/plain", false,
                            "http://127.0.0.1:" + std::to_string(g.server.port()) + "/x.json"});
       },
       Outcome::Failed, "Protocol \"http\"", false},
      {"plain-HTTP package address",
       [](Goods& g) {
         g.serve_pkg(g.pkg);
         // The document itself comes over HTTPS, but the package address it gives is http.
         g.serve_doc(doc(
             "1.0.9", platform_entry(
                          "http://127.0.0.1:" + std::to_string(g.server.port()) + "/vellora.tar.gz",
                          g.sig)));
       },
       Outcome::Failed, "The update package address must use the `https` protocol."},
      {"untrusted server certificate", [](Goods& g) { g.serve_release(g.pkg, g.sig); },
       Outcome::Failed, "certificate", false, stranger.url("/update.json")},
      {"package is not an executable",
       [](Goods& g) {
         std::string p = tar_gz({{"vellora", "#!/bin/sh\necho not elf\n"}});
         // A validly signed archive whose vellora entry is a shell script, refused by the format
         // check.
         g.serve_release(p, sign(p, materials().seckey));
       },
       Outcome::Failed, "invalid updater binary format"},
      {"executable for another machine",
       [](Goods& g) {
         // A copy of the valid executable with only its machine field changed, signed anew, so the
         // signature check passes.
         std::string elf = g.exe;
         elf[18] = char(183);  // e_machine: AArch64
         elf[19] = 0;
         std::string p = tar_gz({{"vellora", elf}});
         g.serve_release(p, sign(p, materials().seckey));
       },
       Outcome::Failed, "invalid updater binary format"},
      {"archive without the executable",
       [](Goods& g) {
         // A signed archive with no vellora entry at all.
         std::string p = tar_gz({{"README", "hello"}});
         g.serve_release(p, sign(p, materials().seckey));
       },
       Outcome::Failed, "invalid updater binary format"},
      {"package is not an archive",
       [](Goods& g) { g.serve_release(g.exe, sign(g.exe, materials().seckey)); }, Outcome::Failed,
       "invalid updater binary format"},
  };

  // Each case gets a new prefix holding only the old program, so the closing count of one entry
  // shows that no temporary or leftover file stayed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear();
    c.serve(g);
    std::string prefix = fresh_dir("prefix");
    std::string exe = prefix + "/vellora";
    write_file(exe, kOld, 0755);

    // One endpoint, the trusted public key and the certificate that the local server presents.
    Settings settings{
        {c.endpoint.empty() ? server.url("/update.json") : c.endpoint}, m.pubkey_b64, m.cert};
    int started = 0, finished = 0;
    std::optional<uint64_t> length;
    uint64_t received = 0;
    // Start, progress and finish events; progress must only arrive after one start and before any
    // finish.
    DownloadEvents events{[&](std::optional<uint64_t> n) {
                            ++started;
                            length = n;
                          },
                          [&](uint64_t n) {
                            EXPECT_EQ(started, 1);
                            EXPECT_EQ(finished, 0);
                            received += n;
                          },
                          [&] { ++finished; }};

    Outcome outcome = Outcome::Failed;
    std::string error;
    // check yields an error text, an empty optional when nothing is newer, or the Update; download
    // and install run only in the last case, and each can stop with its own error.
    auto found = check(settings, "1.0.8");
    if (!found) {
      error = found.error();
    } else if (!found->has_value()) {
      outcome = Outcome::NoUpdate;
    } else {
      const Update& u = **found;
      EXPECT_EQ(u.version, "1.0.9");
      EXPECT_EQ(u.current_version, "1.0.8");
      EXPECT_EQ(u.target, "linux-x86_64");
      auto pkg = download(settings, u, events, prefix);
      if (!pkg) {
        error = pkg.error();
      } else if (auto done = install(*pkg, exe); !done) {
        error = done.error();
      } else {
        outcome = Outcome::Installed;
      }
    }

    EXPECT_EQ(outcome, c.outcome) << error;
    if (c.outcome == Outcome::Failed) {
      if (c.exact)
        EXPECT_EQ(error, c.message);
      else
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    if (c.outcome == Outcome::Installed) {
      EXPECT_EQ(read_file(exe), g.exe);
      EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
      EXPECT_EQ(started, 1);
      EXPECT_EQ(finished, 1);
      EXPECT_EQ(received, g.pkg.size());
      // The chunked case is recognised by its name: no length is announced then, otherwise the
      // full package size.
      if (std::string(c.name).find("Content-Length") != std::string::npos)
        EXPECT_FALSE(length.has_value());
      else
        EXPECT_EQ(length, g.pkg.size());
    } else {
      EXPECT_EQ(read_file(exe), kOld);
    }
    // Nothing is left beside the program, whatever happened.
    EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 1);
  }
}

TEST(UpdaterFlow, LaterEndpointIsTriedWhenTheFirstFails) {
  const auto& m = materials();
  HttpsServer server(m.cert, m.key);
  // broken.json answers 200 with a body that is not valid JSON.
  server.set("/broken.json", Route{200, "{", "application/json", false, ""});
  server.set("/update.json", Route{200, doc("1.0.9", platform_entry("https://127.0.0.1/p", "s")),
                                   "application/json", false, ""});
  // No route is set for /missing.json, so the first endpoint fails and the second one answers.
  Settings settings{
      {server.url("/missing.json"), server.url("/update.json")}, m.pubkey_b64, m.cert};
  auto found = check(settings, "1.0.8");
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  // body comes from the document's notes and date from its pub_date.
  EXPECT_EQ((*found)->body, "Fixes *things*");
  EXPECT_EQ((*found)->date, "2026-12-01T00:00:00Z");

  // When every endpoint fails, the last failure's text is answered.
  settings.endpoints = {server.url("/missing.json"), server.url("/broken.json")};
  // Both endpoints fail; the error is the second one's parse error.
  auto failed = check(settings, "1.0.8");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("parse error"), std::string::npos) << failed.error();
}

// The package streams to an unnamed file beside the program, never whole into
// memory, and a package past the limit is refused with or without a length given.
TEST(UpdaterFlow, DownloadGoesToAFileAndIsLimited) {
  const auto& m = materials();
  HttpsServer server(m.cert, m.key);
  Goods g{server};
  g.serve_release(g.pkg, g.sig);
  Settings settings{{server.url("/update.json")}, m.pubkey_b64, m.cert};
  auto found = check(settings, "1.0.8");
  ASSERT_TRUE(found.ok() && found->has_value());
  std::string prefix = fresh_dir("stream");
  // Downloaded with empty events; the result holds an open file rather than a path.
  auto pkg = download(settings, **found, {}, prefix);
  ASSERT_TRUE(pkg.ok()) << pkg.error();
  EXPECT_EQ(pkg->size(), g.pkg.size());
  // Resolving the descriptor through /proc/self/fd gives the file's location, which must lie under
  // the prefix; canonical resolves links in the temporary folder's path so the prefixes compare.
  char where[4096] = {0};
  ASSERT_GT(
      ::readlink(("/proc/self/fd/" + std::to_string(pkg->fd())).c_str(), where, sizeof where - 1),
      0);
  EXPECT_TRUE(std::string(where).starts_with(fs::canonical(prefix).string())) << where;
  EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 0)
      << "the file has no name";

  // Both with and without Content-Length, a package one byte over the limit is refused with the
  // same message.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "no Content-Length" : "Content-Length");
    g.serve_pkg(g.pkg, chunked);
    settings.max_package_bytes = g.pkg.size() - 1;
    int progressed = 0;
    DownloadEvents events{[](std::optional<uint64_t>) {}, [&](uint64_t) { ++progressed; }, [] {}};
    auto r = download(settings, **found, events, prefix);
    // A success would compare "(downloaded)" with the expected text and so fail visibly.
    EXPECT_EQ(r.ok() ? "(downloaded)" : r.error(),
              "The update package is larger than " + std::to_string(g.pkg.size() - 1) + " bytes");
    if (!chunked) {
      // With a length announced, the refusal comes before any data is received, so no progress
      // events fire.
      EXPECT_EQ(progressed, 0) << "refused on its announced length";
    }
    settings.max_package_bytes = g.pkg.size();
    // A limit equal to the package size is accepted.
    EXPECT_TRUE(download(settings, **found, events, prefix).ok()) << "exactly the limit is fine";
  }
  // Neither refused nor finished downloads leave a named file in the prefix.
  EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 0);
}
