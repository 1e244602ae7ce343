// The GPU-load monitor over fake cards: a folder laid out as the kernel's
// "card*/device/gpu_busy_percent" files, each holding what a driver might.
#include "engine/gpuMonitor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_dir.h"

namespace
{
namespace fs = std::filesystem;

// Fixture giving each test its own folder of fake cards; TearDown closes the monitor even when an
// assertion ends the test early.
class GpuMonitor : public testing::Test
{
protected:
  TestDir dir{"gpu"};

  void TearDown() override { close_gpu_load_monitor(); }

  std::string busy_file(const std::string& card) const
  {
    return dir.path + "/" + card + "/device/gpu_busy_percent";
  }
  // Creates the card's device folder first, since fopen makes no folders; writing an existing card
  // replaces its contents.
  void write_card(const std::string& card, const char* text) const
  {
    fs::create_directories(dir.path + "/" + card + "/device");
    FILE* f = fopen(busy_file(card).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
  }
  // Opens the monitor on a glob over the test folder, so every "card*" folder is a candidate.
  bool open() const { return init_gpu_load_monitor_at((dir.path + "/card*/device/gpu_busy_percent").c_str()); }
};

// Only a whole number from 0 to 100 counts as a reading; when card0 gives none, card1 is used, and
// card0 wins when both give one.
TEST_F(GpuMonitor, ReadsTheFirstCardThatGivesAPercentage)
{
  const struct
  {
    const char* what;
    std::vector<std::pair<const char*, const char*>> cards;  // name, contents
    bool found;
    int percent;
  } cases[] = {
      {"one card", {{"card0", "37\n"}}, true, 37},
      {"idle", {{"card0", "0\n"}}, true, 0},
      {"fully busy", {{"card0", "100"}}, true, 100},
      {"no card", {}, false, 0},
      {"over 100", {{"card0", "101\n"}}, false, 0},
      {"negative", {{"card0", "-5\n"}}, false, 0},
      {"not a number", {{"card0", "busy\n"}}, false, 0},
      {"empty file", {{"card0", ""}}, false, 0},
      {"the first card gives none", {{"card0", "n/a\n"}, {"card1", "64\n"}}, true, 64},
      {"both give one: the first", {{"card0", "12\n"}, {"card1", "64\n"}}, true, 12},
  };
  for (const auto& c : cases) {
    // Empties the folder so the previous case's cards do not match the pattern.
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    for (const auto& card : c.cards) write_card(card.first, card.second);
    EXPECT_EQ(open(), c.found) << c.what;
    int percent = -1;
    EXPECT_EQ(get_gpu_activity(&percent), c.found) << c.what;
    // -1 marks an out value that no reading overwrote.
    EXPECT_EQ(percent, c.found ? c.percent : -1) << c.what;  // untouched without a reading
    // Closed, so the next case's open starts fresh.
    close_gpu_load_monitor();
  }
}

TEST_F(GpuMonitor, EachReadingIsTheFileAsItIsNow)
{
  write_card("card0", "20\n");
  ASSERT_TRUE(open());
  EXPECT_TRUE(open());  // already open
  int percent = -1;
  // Seen without reopening: each get reads the file again.
  write_card("card0", "75\n");
  EXPECT_TRUE(get_gpu_activity(&percent));
  EXPECT_EQ(percent, 75);
  // A reading that goes bad, or a card that goes away, gives none.
  write_card("card0", "garbage\n");
  EXPECT_FALSE(get_gpu_activity(&percent));
  // A failed read keeps the last good value in the out parameter.
  EXPECT_EQ(percent, 75);
  fs::remove(busy_file("card0"));
  EXPECT_FALSE(get_gpu_activity(&percent));
  // Closed, there is no reading.
  write_card("card0", "30\n");
  // After closing, even a valid file gives no reading.
  close_gpu_load_monitor();
  EXPECT_FALSE(get_gpu_activity(&percent));
}
}  // namespace
