#include "engine/visualLog.h"

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/d3d_render.h"
#include "engine/font.h"

DynArray<TempString<128>> visual_log_lines;
DynArray<char> error_message_text;

void visual_log(const char* fmt, ...)
{
  TempString<128> line;
  va_list args;
  va_start(args, fmt);
  line.vprintf(fmt, args);
  va_end(args);
  visual_log_lines.push_back(line);
  if (visual_log_lines.num > VISUAL_LOG_MAX_LINES) visual_log_lines.erase(0, visual_log_lines.num - VISUAL_LOG_MAX_LINES);
}

void clear_visual_log() { visual_log_lines = DynArray<TempString<128>>(); }

namespace
{
struct LogArea
{
  int x0, y0, x1, y1, scale;
  bool set;
};
LogArea log_area = {0, 0, 0, 0, 1, false};
}  // namespace

void set_visual_log_area(int x0, int y0, int x1, int y1, int scale)
{
  log_area = {x0, y0, x1, y1, scale < 1 ? 1 : scale, true};
}

std::string fit_visual_log(int width, int height)
{
  const int line_h = bitmap_font.cellH * bitmap_font.scale + bitmap_font.lineGap;
  if (width <= 0 || line_h <= 0 || height < bitmap_font.cellH * bitmap_font.scale) return std::string();
  const int max_lines = (height + bitmap_font.lineGap) / line_h;
  // From the newest back, whole wrapped lines while they fit.
  std::vector<std::string> kept;
  int lines = 0;
  for (int i = visual_log_lines.num - 1; i >= 0 && lines < max_lines; --i) {
    std::string wrapped = wrap_text(visual_log_lines[i].c_str(), width);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t end = wrapped.find('\n', start);
      parts.push_back(wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // A line longer than the room left shows its end, the newest words.
    for (int k = int(parts.size()) - 1; k >= 0 && lines < max_lines; --k, ++lines) kept.push_back(parts[size_t(k)]);
  }
  std::string out;
  for (int k = int(kept.size()) - 1; k >= 0; --k) {
    out += kept[size_t(k)];
    if (k) out += '\n';
  }
  return out;
}

void draw_visual_log()
{
  push_font_settings();
  if (log_area.set) {
    log_area.set = false;
    bitmap_font.scale = log_area.scale;
    // Wrapping leaves a pixel for the drop shadow.
    std::string text = fit_visual_log(log_area.x1 - log_area.x0 - 1, log_area.y1 - log_area.y0 - 1);
    if (!text.empty()) {
      // A dim backing keeps the lines readable over bright land and sky.
      int w = 0, h = 0;
      calc_text_size(text.c_str(), -1, w, h);
      draw_rect(log_area.x0, log_area.y0, std::min(log_area.x1, log_area.x0 + w + 1), log_area.y0 + h + 1, 0x70000000u);
      draw_text(text.c_str(), -1, log_area.x0, log_area.y0 + 1, -1, -1, 0xFFFFFFFFu);
    }
    pop_font_settings();
    return;
  }
  bitmap_font.scale = 2;
  int n = visual_log_lines.num;
  for (int i = 0; i < n; ++i)
    draw_text(visual_log_lines[i], -1, 2 * bitmap_font.cellH, 2 * bitmap_font.cellH * (n - i), -1, -1, 0xFFFFFFFFu);
  pop_font_settings();
}

void set_error_message(const char* text)
{
  if (!text || !*text) {
    error_message_text.clear();
    return;
  }
  int l = int(strlen(text));
  error_message_text.clear();
  error_message_text.append(l + 1, text);
  debug("ERROR MESSAGE SET: %s", text);
}

void append_error_message(const char* text, int length)
{
  if (!text || length == 0) return;
  if (length < 0) length = int(strlen(text));
  if (length == 0) return;
  if (error_message_text.num == 0) {
    error_message_text.append(length, text);
  } else {
    error_message_text.back() = '\n';  // the old terminator becomes the separator
    error_message_text.append(length, text);
  }
  error_message_text.push_back(0);
}

bool has_error_message() { return error_message_text.num > 0; }

std::string fit_error_message(int max_height, int& band_height)
{
  // The band holds the whole wrapped text, growing with it down to
  // max_height; a text too long even at the smaller scale is cut to the
  // band (its last line ending in "...") rather than run over what lies
  // below. A cell's height of margin on each side.
  int margin = 0;
  std::string text;
  for (int scale = 2; scale >= 1; --scale) {
    bitmap_font.scale = scale;
    margin = scale * bitmap_font.cellH;
    text = wrap_text(error_message_text.data, d3d_wd - 2 * margin);
    int w = 0, h = 0;
    calc_text_size(text.c_str(), -1, w, h);
    if (h + margin <= max_height) {
      band_height = std::max(12 * bitmap_font.cellH, h + margin);
      return text;
    }
  }
  band_height = max_height;
  // Whole lines while they fit, the last of them marked as cut.
  std::string kept;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string candidate = kept + (kept.empty() ? "" : "\n") + text.substr(start, end - start) + "...";
    int w = 0, h = 0;
    calc_text_size(candidate.c_str(), -1, w, h);
    if (h + margin > max_height || end == std::string::npos) break;
    kept = candidate.substr(0, candidate.size() - 3);
    start = end + 1;
  }
  return kept + "...";
}

void draw_error_message()
{
  if (!has_error_message()) return;
  push_font_settings();
  // The top 45% of the screen at most: the menus stand below the middle.
  int band = 0;
  std::string text = fit_error_message(error_message_max_height(d3d_ht), band);
  draw_rect(0, d3d_ht - band, d3d_wd, d3d_ht, 0xCC660000u);
  draw_text(text.c_str(), -1, d3d_wd / 2, d3d_ht - bitmap_font.cellH * bitmap_font.scale / 2, 0, 1, 0xFFFFEE00u);
  pop_font_settings();
}
