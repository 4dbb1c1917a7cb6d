// The owned descriptor closes what it holds exactly once, on reset, move and scope exit.
#include "base/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

using vellora::base::Fd;

namespace {
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}
}  // namespace

TEST(Fd, ClosesOnceWhateverTheRoute) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  {
    Fd read_end(p[0]);
    Fd write_end(p[1]);
    EXPECT_TRUE(read_end.ok());
    Fd moved(std::move(write_end));
    EXPECT_FALSE(write_end.ok());
    EXPECT_EQ(moved.get(), p[1]);
    EXPECT_TRUE(moved.close_checked());
    EXPECT_FALSE(is_open(p[1]));
    EXPECT_TRUE(moved.close_checked());  // nothing held: nothing to fail
    EXPECT_TRUE(is_open(p[0]));
  }
  EXPECT_FALSE(is_open(p[0]));

  ASSERT_EQ(::pipe(p), 0);
  Fd fd(p[0]);
  fd.reset(p[1]);
  EXPECT_FALSE(is_open(p[0]));
  EXPECT_EQ(fd.get(), p[1]);
  fd.reset();
  EXPECT_FALSE(is_open(p[1]));
  EXPECT_FALSE(fd.ok());
}
