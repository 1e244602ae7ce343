// The player's notices as a list: each shows whole five seconds or more
// (longer for a longer text), then fades over a second, several stack, the
// oldest first, and the same news again shows for its whole time again.
#include "gameobj/noticeStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const float TICK = 0.05f;

// The texts shown now, top first.
std::vector<std::string> shown(const NoticeStack& s)
{
  std::vector<std::string> out;
  for (int i = 0; const char* t = s.at(i, nullptr); i++) out.push_back(t);
  return out;
}

void pass(NoticeStack& s, float seconds)
{
  for (float t = 0.f; t < seconds - 1e-4f; t += TICK) s.update(TICK);
}
}  // namespace

TEST(NoticeStack, AShortNoticeShowsFiveSecondsALongOneLongerThenFades)
{
  const char* LONG = "Your castle fell with the land under it: the Castle spell raises another";
  struct
  {
    const char* text;
    float least, most;  // seconds it shows
  } cases[] = {
      {"Game saved", 5.f, 5.f},
      {"Creatures are coming", 5.f, 5.f},
      {"Your castle shook: more moving land under it soon would bring it down", 7.f, 8.f},
      {LONG, 7.f, 8.5f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_GE(notice_seconds(c.text), c.least);
    EXPECT_LE(notice_seconds(c.text), c.most);
    NoticeStack s;
    s.show(c.text);
    float alpha = 0.f;
    pass(s, notice_seconds(c.text) - TICK);
    ASSERT_NE(s.at(0, &alpha), nullptr);
    EXPECT_EQ(alpha, 1.f) << "faded before its time";
    pass(s, NOTICE_FADE * 0.5f);
    ASSERT_NE(s.at(0, &alpha), nullptr);
    EXPECT_GT(alpha, 0.f);
    EXPECT_LT(alpha, 1.f) << "not fading after its time";
    pass(s, NOTICE_FADE * 0.5f + 2.f * TICK);
    EXPECT_EQ(s.at(0, &alpha), nullptr) << "still shown after its time";
  }
}

TEST(NoticeStack, SeveralStackOldestFirstAndTheSameNewsShowsItsWholeTimeAgain)
{
  NoticeStack s;
  s.show("You fell, and woke at your castle");
  pass(s, 2.f);
  s.show("Creatures are coming");
  s.show("A portal has opened");
  EXPECT_EQ(shown(s), (std::vector<std::string>{"You fell, and woke at your castle", "Creatures are coming",
                                                 "A portal has opened"}));
  // The same news again stays where it stands, for its whole time again.
  pass(s, 2.f);
  s.show("Creatures are coming");
  pass(s, notice_seconds("A portal has opened") + NOTICE_FADE - 2.f + TICK);
  EXPECT_EQ(shown(s), (std::vector<std::string>{"Creatures are coming"}));
  // A full stack: the next news pushes the oldest out.
  s.clear();
  const char* texts[] = {"one", "two", "three", "four"};
  for (const char* t : texts) s.show(t);
  EXPECT_EQ(int(shown(s).size()), MAX_NOTICES);
  EXPECT_EQ(shown(s).front(), texts[4 - MAX_NOTICES]);
  EXPECT_EQ(shown(s).back(), "four");
}

// News longer than any line shows, raised again, refreshes the one shown
// (no copy stacks under it), and one that differs only past its 127th
// character is other news.
TEST(NoticeStack, LongNewsAgainRefreshesItsLine)
{
  const std::string head(150, 'x');
  const std::string a = head + " first", b = head + " second";
  NoticeStack s;
  s.show(a.c_str());
  pass(s, 2.f);
  s.show(a.c_str());
  EXPECT_EQ(shown(s), (std::vector<std::string>{a}));
  pass(s, notice_seconds(a.c_str()) + NOTICE_FADE - TICK);
  EXPECT_EQ(shown(s).size(), 1u) << "raised again, it did not show its whole time again";
  s.show(b.c_str());
  EXPECT_EQ(shown(s), (std::vector<std::string>{a, b}));
}
