// Two overlays that show what the log alone would hide: the visual log, the
// last 100 short lines (127 characters each) that any part of the game or the
// plug-in prints, drawn newest lowest; and the error message, one block of
// text shown in a red band at the top of the screen until it is replaced or
// cleared. The game shell draws both at the end of every frame inside a
// start_draw_text / end_draw_text pair (error message first).
// Main thread only.
#pragma once

#include "engine/debug.h"
#include "engine/dynArray.h"
#include "engine/utils.h"

#include <string>

enum { VISUAL_LOG_MAX_LINES = 100 };

// Oldest first.
extern DynArray<TempString<128>> visual_log_lines;
// One zero-terminated text; its count includes the terminator, 0 means none.
extern DynArray<char> error_message_text;

// printf-style; output longer than 127 characters is cut. The oldest lines
// go once more than 100 are held.
void visual_log(const char* fmt, ...) QM_PRINTF(1, 2);
void clear_visual_log();
// Draws the lines from the bottom-left corner up, newest lowest, or into the
// area given for this frame.
void draw_visual_log();
// Confines the next draw_visual_log to a box (whole pixels, y upward from the
// bottom, x1 and y1 exclusive) at the given font scale: lines are wrapped to
// its width and only the newest that fit its height are drawn. The area
// holds for that one draw; a screen that lays out its own display sets it
// every frame, and every other screen gets the corner.
void set_visual_log_area(int x0, int y0, int x1, int y1, int scale);
// The lines, newest last, as they go into an area width x height pixels at
// the current font settings.
std::string fit_visual_log(int width, int height);

// A null or empty text clears the message; any other replaces it and is
// logged as "ERROR MESSAGE SET: %s".
void set_error_message(const char* text);
// Adds the text as a further line (no newline before the first); a negative
// length means up to the terminator. Nothing is logged.
void append_error_message(const char* text, int length);
bool has_error_message();
// The red band at the top: it grows with the wrapped text up to 45% of the
// screen height (the text drawn smaller, then cut with "...", when longer).
void draw_error_message();
// The text as draw_error_message shows it within max_height pixels, and the
// band's height; sets bitmap_font.scale (call between font pushes).
std::string fit_error_message(int max_height, int& band_height);
// The tallest the band grows on a screen of that height: the top 45%.
inline int error_message_max_height(int screen_height) { return screen_height * 45 / 100; }
