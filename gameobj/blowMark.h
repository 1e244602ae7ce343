// Where the blows on the player come from: each creature's blow (as it
// starts, and again as it lands) leaves a mark at the edge of the view on
// the side of its striker, a red double arrow pointing out toward it, so a
// player struck from behind or from the side knows which way to turn. The
// mark follows the view as the player turns (it points at where the
// striker was) and fades over BLOW_MARK_TIME seconds of play; a striker
// has one mark, renewed by each of its blows.
//
// The side is a bearing in the view: 0 straight ahead (the mark at the top
// of the view), pi/2 to the right, pi (or -pi) behind (at the bottom),
// -pi/2 to the left; what lies above or below the view counts by where it
// lies round the view's forward axis. Main thread only; the pure functions
// may be called from any thread.
#pragma once

#include "engine/vec4f.h"

const float BLOW_MARK_TIME = 3.f;
const int MOST_BLOW_MARKS = 8;

// The bearing of `to` (from the eye to the striker) in a view whose right,
// up and forward axes are given: atan2(to . right, to . forward); a striker
// straight above or below the eye counts as ahead or behind, by to . up.
float blow_mark_bearing(vec4f right, vec4f up, vec4f forward, vec4f to);
// Where the mark of that bearing stands in a view of width x height pixels
// (origin top-left, y down): on the ellipse round the view's middle with
// half-axes rx and ry.
void blow_mark_place(float bearing, float width, float height, float rx, float ry, float* x, float* y);

// A blow from a striker (its serial id) at `from`: its mark, fresh.
void add_blow_mark(unsigned striker, vec4f from);
// Marks fade with the play ticks; clear_blow_marks forgets them all.
void update_blow_marks(float dt);
void clear_blow_marks();
// How many marks show.
int blow_marks_shown();
// Draws the marks for the current view (cur_view_itm) into the GUI batch,
// at layout unit `unit` (pixels), on an ellipse round the view's middle
// that stays above `bottom` (the top of what the display shows at the
// bottom of the view, the spell buttons).
void draw_blow_marks(float unit, float bottom);
