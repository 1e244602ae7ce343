// The player's notices as a list, apart from their drawing: which lines show
// now, for how long, and how far each has faded. A notice shows whole for
// notice_seconds of ticks, at least NOTICE_SECONDS and longer for a longer
// text, then fades out over NOTICE_FADE more. Several at once stack,
// the oldest first, at most MAX_NOTICES (a new one then pushes the oldest
// out); the same text again only shows for its whole time again, where it
// stands. The owner of a stack ticks it; notices.h holds the game's.
#pragma once

#include <string>

const float NOTICE_SECONDS = 5.f, NOTICE_FADE = 1.f;
// Reading time beyond NOTICE_SECONDS: a second for each READING_CHARS
// characters past the first 2 * READING_CHARS.
const int READING_CHARS = 15;
enum { MAX_NOTICES = 3 };

// How long `text` shows whole, before it fades.
float notice_seconds(const char* text);

struct NoticeStack
{
  struct Notice
  {
    std::string text;  // whole, however long: the same news is found again by it
    float left = 0.f;  // seconds
  };
  Notice notices[MAX_NOTICES];
  int count = 0;

  // `text` (not null, not "") at the bottom, or where it already stands.
  void show(const char* text);
  void clear() { count = 0; }
  // `dt` seconds pass; those whose time is over go.
  void update(float dt);
  // The i-th from the top and its opacity (0 .. 1] in `alpha`; null past
  // the last.
  const char* at(int i, float* alpha) const;
};
