// The notices' list: stacking, times and fading.
#include "gameobj/noticeStack.h"

#include <algorithm>
#include <cstring>

float notice_seconds(const char* text)
{
  // A 45-character text has 15 past the first 30, so it shows 5 + 1 = 6 seconds; 30 characters or
  // fewer show 5.
  const int extra = int(strlen(text)) - 2 * READING_CHARS;
  return NOTICE_SECONDS + (extra > 0 ? float(extra) / float(READING_CHARS) : 0.f);
}

void NoticeStack::show(const char* text)
{
  for (int i = 0; i < count; i++)
    if (notices[i].text == text) {
      notices[i].left = notice_seconds(text) + NOTICE_FADE;
      return;
    }
  // Full: the oldest, at index 0, is shifted out so the new one takes the last place.
  if (count == MAX_NOTICES) {
    std::move(notices + 1, notices + count, notices);
    count--;
  }
  notices[count].text = text;
  notices[count].left = notice_seconds(text) + NOTICE_FADE;
  count++;
}

void NoticeStack::update(float dt)
{
  // Compacts in place and keeps the order; a notice whose time reaches zero drops out.
  int kept = 0;
  for (int i = 0; i < count; i++) {
    notices[i].left -= dt;
    if (notices[i].left <= 0.f) continue;
    if (kept != i) notices[kept] = notices[i];
    kept++;
  }
  count = kept;
}

const char* NoticeStack::at(int i, float* alpha) const
{
  if (i < 0 || i >= count) return nullptr;
  // Stays 1 until the last NOTICE_FADE seconds, then falls linearly: 0.4 s left gives 0.4.
  if (alpha) *alpha = std::min(1.f, notices[i].left / NOTICE_FADE);
  return notices[i].text.c_str();
}
