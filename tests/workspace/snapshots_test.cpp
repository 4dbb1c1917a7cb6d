/*
 * Tests file_snapshots, which answers each requested path in request order. For each path it gives
 * whether the path exists, its modification time in milliseconds, and its text when the path is a
 * readable UTF-8 file. Times are set with utimensat so the millisecond conversion can be checked
 * exactly, including times before the epoch, which give no value. Large, empty and /proc files
 * check that content is read to its end whatever size the system reports, and open_file must read
 * the same way. The dispatcher test pins the JSON field names and null for missing values.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "fs_helpers.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::testing::TempDir;

namespace {

// Only the modification time changes: UTIME_OMIT in the first slot keeps the access time. An
// ASSERT here returns from the helper only, not from the calling test.
void set_mtime(const std::string& path, time_t sec, long nsec) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace

TEST(FileSnapshots, EmptyRequest) {
  auto r = file_snapshots({});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->empty());
}

TEST(FileSnapshots, EachKindOfPath) {
  TempDir t;
  auto doc = t.write("doc.md", "hello\r\n");
  auto bad = t.write("bad.md", "\xFF\xFE");
  auto dir = t.mkdir("folder");
  ::symlink(doc.c_str(), (t / "link.md").c_str());
  ::symlink((t / "nowhere").c_str(), (t / "dangling.md").c_str());
  // 1700000000 s plus 123456789 ns truncates to 1700000000123 ms, which the document, its link and
  // its repeat all expect.
  set_mtime(doc, 1700000000, 123456789);
  set_mtime(bad, 1700000001, 0);
  // 5000000 ns is 5 ms, so the folder expects 1700000002005.
  set_mtime(dir, 1700000002, 5000000);

  // The length 8 keeps the embedded NUL and the byte after it, so the last path must not be cut
  // short to name doc.md.
  auto r = file_snapshots({doc, t / "gone.md", dir, bad, t / "link.md", t / "dangling.md", doc,
                           t / std::string("doc.md\0x", 8)});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 8u);
  struct Expect {
    bool exists;
    std::optional<uint64_t> ms;
    std::optional<std::string> content;
  } expected[] = {
      {true, 1700000000123ull, "hello\r\n"},
      {false, std::nullopt, std::nullopt},
      {true, 1700000002005ull, std::nullopt},  // a folder: its time, no content
      {true, 1700000001000ull, std::nullopt},  // not UTF-8: its time, no content
      {true, 1700000000123ull, "hello\r\n"},   // a link reports its target
      {false, std::nullopt, std::nullopt},
      {true, 1700000000123ull, "hello\r\n"},  // the same path twice, answered twice
      {false, std::nullopt, std::nullopt},    // a NUL byte names nothing
  };
  for (size_t i = 0; i < 8; ++i) {
    const auto& s = (*r)[i];
    EXPECT_EQ(s.exists, expected[i].exists) << i;
    EXPECT_EQ(s.modifiedMs, expected[i].ms) << i;
    EXPECT_EQ(s.content, expected[i].content) << i;
  }
  // The missing path is the one whose echoed text is checked.
  EXPECT_EQ((*r)[1].path, t / "gone.md") << "the request's text, unchanged";
}

// Reads stop where the system's size says the file ends, so files that report no
// size (/proc) or more than one read's worth must still come whole.
TEST(FileSnapshots, WholeFilesWhateverSizeTheSystemReports) {
  TempDir t;
  std::string big;
  // Lines are added until the text passes 1 MiB by 70000 bytes, more than one read's worth, with a
  // non-ASCII character on each line.
  for (int i = 0; big.size() < (1u << 20) + 70000; ++i) big += "line " + std::to_string(i) + " é\n";
  const std::vector<std::string> paths = {t.write("big.md", big), t.write("empty.md", ""),
                                          "/proc/self/mountinfo"};
  auto r = file_snapshots(paths);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)[0].content, big);
  EXPECT_EQ((*r)[1].content, std::string());
  ASSERT_TRUE((*r)[2].content.has_value());
  EXPECT_NE((*r)[2].content->find(" / "), std::string::npos) << "the root's line is in it";
  // Opening a document reads the same way.
  for (size_t i = 0; i < paths.size(); ++i) {
    auto text = open_file(paths[i]);
    ASSERT_TRUE(text.ok()) << paths[i];
    // The two temp files are stable and must match their snapshots exactly; mountinfo can change
    // between reads, so only its root line is checked.
    if (i < 2)
      EXPECT_EQ(*text, *(*r)[i].content) << paths[i];
    else
      EXPECT_NE(text->find(" / "), std::string::npos);
  }
}

TEST(FileSnapshots, TimesAroundTheEpoch) {
  TempDir t;
  auto p = t.write("a.md", "");
  struct Case {
    time_t sec;
    long nsec;
    std::optional<uint64_t> ms;
  } cases[] = {
      {0, 0, 0},
      {0, 999999999, 999},
      {0, 1999999, 1},
      {-1, 999999999, std::nullopt},  // 1969-12-31 23:59:59.999
      {-86400 * 365, 0, std::nullopt},
      {4102444800, 0, 4102444800000ull},  // 2100
  };
  // Milliseconds truncate: 999999999 ns gives 999 and 1999999 ns gives 1. Any negative second
  // count gives no value, even when its nanoseconds bring it within a millisecond of zero.
  for (const auto& c : cases) {
    set_mtime(p, c.sec, c.nsec);
    auto r = file_snapshots({p});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)[0].modifiedMs, c.ms) << c.sec << "." << c.nsec;
  }
}

TEST(FileSnapshots, AnswerThroughTheDispatcher) {
  TempDir t;
  auto doc = t.write("a.md", "x");
  // Exactly 1 s gives modifiedMs 1000 in the reply.
  set_mtime(doc, 1, 0);
  nlohmann::json args = {{"paths", {doc, t / "none.md"}}};
  // The arguments go in as one JSON object whose paths field is an array of strings.
  auto reply = vellora::commands::dispatch("file_snapshots", args.dump());
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"([{"path":")" + doc +
                            R"(","exists":true,"modifiedMs":1000,"content":"x"},{"path":")" +
                            (t / "none.md") +
                            R"(","exists":false,"modifiedMs":null,"content":null}])");
}
