// Whole transfers on a descriptor: a read goes on after a short one until its count or
// the end, and a failed transfer says what it moved and why.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "paths.h"

namespace {

TEST(WholeTransfer, ReadsOnAfterShortReadsAndReportsFailures) {
  // A packet socket hands out one packet a read: every read but the last is short.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  for (const char* packet : {"abc", "defgh", "ij"})
    ASSERT_EQ(write(pair[1], packet, std::string(packet).size()),
              ssize_t(std::string(packet).size()));
  close(pair[1]);
  char buffer[16] = {};
  int error = -1;
  EXPECT_EQ(compat::ReadWhole(pair[0], buffer, 8, &error), 8u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
  EXPECT_EQ(compat::ReadWhole(pair[0], buffer, sizeof buffer, &error), 2u) << "the end";
  EXPECT_EQ(error, 0);
  close(pair[0]);

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(compat::WriteWhole(full, "xyz", 3, &error), 0u);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(compat::ReadWhole(full, buffer, 3, &error), 0u) << "opened for writing only";
  EXPECT_EQ(error, EBADF);
  close(full);
}

}  // namespace
