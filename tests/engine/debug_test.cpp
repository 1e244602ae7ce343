// The fatal path: message on standard error, exit code 100, no second
// closing when a fatal error is raised while closing, and an end within
// moments however the closing goes.
#include <gtest/gtest.h>

#include "engine/debug.h"

#include <csignal>
#include <unistd.h>

static void closing_that_fails() { fatal("second failure"); }

static void closing_that_hangs()
{
  for (;;) sleep(1);
}

// As the window library's handler does: a termination signal becomes a
// request that only the main loop reads.
static void termination_as_request(int) {}

static void closing_sent_sigterm()
{
  raise(SIGTERM);
  closing_that_hangs();
}

TEST(Fatal, ExitsWithCode100AndMessageOnStandardError)
{
  EXPECT_EXIT(fatal("broken set-up: %s", "data"), testing::ExitedWithCode(100), "broken set-up: data");
}

TEST(Fatal, AssertionMessageNamesFileLineAndExpression)
{
  EXPECT_EXIT(ASSERT_AT("dynArray.h", 52, 1 == 2), testing::ExitedWithCode(100),
              "dynArray.h\\(52\\): failed ASSERT\\(1 == 2\\)");
}

TEST(Fatal, ReentryWhileClosingExitsWithoutClosingAgain)
{
  EXPECT_EXIT(
      {
        set_fatal_close_hook(closing_that_fails);
        fatal("first failure");
      },
      testing::ExitedWithCode(100), "first failure(.|\n)*second failure");
}

TEST(Fatal, AClosingThatHangsIsCutOffAndTheProcessStillExitsWithCode100)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_fatal_close_hook(closing_that_hangs);
        fatal("stuck while closing");
      },
      testing::ExitedWithCode(100), "stuck while closing(.|\n)*did not end in time");
}

TEST(Fatal, SigtermEndsTheProcessWhileItCloses)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGTERM, termination_as_request);
        set_fatal_close_hook(closing_sent_sigterm);
        fatal("terminated while closing");
      },
      testing::KilledBySignal(SIGTERM), "terminated while closing");
}
