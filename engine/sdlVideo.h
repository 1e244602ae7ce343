// Starting SDL's video for a window someone can see. When the display does
// not answer, SDL falls back on a driver that shows nothing ("offscreen",
// "dummy") and a program would run where nobody sees it. A display that has
// only just started, or is busy, may turn away a first client for a moment,
// so a display that is set is asked again, every 50 ms for about two
// seconds. Only an explicit choice of such a driver (SDL_VIDEODRIVER) is
// honoured.
#pragma once

// SDL's video and event subsystems are started, with a visible driver.
// Otherwise false, with `why` set ("no display answers (DISPLAY ":1")",
// or SDL's own error), and video is not running.
bool start_visible_video(const char** why);
