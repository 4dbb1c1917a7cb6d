// Whole reads and writes: short transfers through a pipe, sizes that lie, failures.
#include "base/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

using vellora::base::read_to_end;
using vellora::base::write_all;
using vellora::base::write_all_at;

namespace {

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

struct TempFile {
  std::string path;
  int fd;
  TempFile() {
    char name[] = "/tmp/vellora-io-XXXXXX";
    fd = ::mkstemp(name);
    path = name;
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
};

}  // namespace

TEST(Io, PipeCarriesMoreThanItsBufferBothWays) {
  // A pipe takes at most its buffer per write and hands out what it has per read,
  // so both loops must go round many times; the reader knows no size.
  const std::string text = pattern(3 << 20);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string got = "old text that must go";
  int err = -1;
  std::thread reader([&] { err = read_to_end(p[0], 0, got); });
  EXPECT_TRUE(write_all(p[1], text));
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(got, text);
}

TEST(Io, ReportedSizeIsAHintNotATruth) {
  TempFile f;
  ASSERT_GE(f.fd, 0);
  ASSERT_TRUE(write_all(f.fd, "0123456789"));
  ASSERT_TRUE(write_all_at(f.fd, "AB", 3));
  struct Case {
    size_t reported;
    std::string expect;
  } cases[] = {
      {10, "012AB56789"},  // the true size
      {4, "012AB56789"},   // one that grew since its size was read: on to its end
      {40, "012AB56789"},  // one that shrank: up to its end
      {0, "012AB56789"},   // no size known: up to its end
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_EQ(::lseek(f.fd, 0, SEEK_SET), 0);
    EXPECT_EQ(read_to_end(f.fd, c.reported, out), 0) << c.reported;
    EXPECT_EQ(out, c.expect) << c.reported;
  }
}

TEST(Io, FailuresAnswerTheirErrno) {
  std::string out = "kept?";
  const int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(read_to_end(dir, 0, out), EISDIR);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(write_all(dir, "x"));
  EXPECT_EQ(errno, EBADF);
  ::close(dir);
  EXPECT_FALSE(write_all_at(-1, "x", 0));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(write_all(-1, ""));  // nothing to write touches nothing
}

TEST(Io, ALimitStopsTheReadOfAFileThatHoldsMore) {
  TempFile f;
  ASSERT_GE(f.fd, 0);
  const std::string text = pattern(200000);
  ASSERT_TRUE(write_all(f.fd, text));
  struct Case {
    size_t reported, limit;
    int err;
  } cases[] = {
      {200000, 200000, 0},      // exactly the limit
      {0, 200000, 0},           // no size known, exactly the limit
      {0, 199999, EFBIG},       // no size known, one byte more
      {10, 100000, EFBIG},      // grew past the limit since its size was read
      {300000, 250000, EFBIG},  // reported past the limit: nothing read at all
  };
  for (const auto& c : cases) {
    std::string out = "old";
    ASSERT_EQ(::lseek(f.fd, 0, SEEK_SET), 0);
    EXPECT_EQ(read_to_end(f.fd, c.reported, out, c.limit), c.err) << c.reported << " " << c.limit;
    EXPECT_EQ(out, c.err ? "" : text) << c.reported << " " << c.limit;
    // Never read further than one byte past the limit.
    EXPECT_LE(::lseek(f.fd, 0, SEEK_CUR), c.reported > c.limit ? 0 : off_t(c.limit) + 1);
  }
}
