// The waits before failed logins' answers: growing per address and per
// name, bounded, and a name forgotten after its good login; and the cap on
// one address's connections that have not logged in.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "services/framework/login_brakes.h"

using namespace zv::svc;

namespace {

TEST(FailedLoginDelay, GrowsPerAddressAndNameUpToTheBound) {
  // The failures are the process's: a repeated run uses addresses and names
  // of its own.
  static int runs = 0;
  const std::string run = std::to_string(++runs);
  const auto address = [&](const char* host) { return "10." + run + ".0." + host; };
  const auto name = [&](const char* login) { return login + run; };
  const FailedLoginDelays delays{100, 1000};
  struct Step {
    const char* host;
    const char* name;
    uint32_t wait;
  };
  const Step steps[] = {
      {"1", "ann", 100},  {"1", "ann", 200},  {"1", "ann", 400},
      {"1", "bob", 800},  // the address's fourth failure
      {"2", "ANN", 800},  // ann's fourth, from anywhere, in any case
      {"3", "carl", 100}, {"1", "dora", 1000}, {"1", "dora", 1000},
  };
  for (const Step& s : steps)
    EXPECT_EQ(FailedLoginDelay(address(s.host), name(s.name), delays), s.wait) << s.host << " " << s.name;
  ForgetFailedLogins(name("carl"));
  EXPECT_EQ(FailedLoginDelay(address("4"), name("carl"), delays), 100u);
  EXPECT_EQ(FailedLoginDelay(address("5"), name("x"), FailedLoginDelays{0, 1000}), 0u);  // switched off
}

TEST(PreLoginTickets, AnAddressHoldsAtMostItsShareUntilItsSessionsLogIn) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  const PreLoginLimits limits{2, 0};
  auto first = AdmitBeforeLogin("10.1.0.1", pair[0], limits);
  auto second = AdmitBeforeLogin("10.1.0.1", pair[0], limits);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(AdmitBeforeLogin("10.1.0.1", pair[0], limits));
  EXPECT_TRUE(AdmitBeforeLogin("10.1.0.2", pair[0], limits));  // another address
  first->loggedIn();
  EXPECT_EQ(UnauthenticatedConnections("10.1.0.1"), 1u);
  auto third = AdmitBeforeLogin("10.1.0.1", pair[0], limits);
  EXPECT_TRUE(third);
  second.reset();
  third.reset();
  EXPECT_EQ(UnauthenticatedConnections("10.1.0.1"), 0u);
  close(pair[0]);
  close(pair[1]);
}

TEST(PreLoginTickets, AConnectionPastItsDeadlineIsShutDown) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  auto ticket = AdmitBeforeLogin("10.2.0.1", pair[0], PreLoginLimits{0, 1});
  ASSERT_TRUE(ticket);
  // The peer sees the end once the deadline has passed: a read that blocks
  // until then, with a generous bound of its own.
  timeval bound{30, 0};
  setsockopt(pair[1], SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  char byte;
  EXPECT_EQ(0, recv(pair[1], &byte, 1, 0));
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
