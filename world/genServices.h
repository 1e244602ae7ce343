// What the world generators need from outside the world subsystem: the
// engine's splash screen, which droplet erosion updates with its progress,
// and whether long work must stop early.
#pragma once

// Shows `text` with a progress bar (progress in 0..1; below 0 no bar) and
// presents one frame at once.
void show_splash(const char* text, float progress);

// Asked at the progress points of long generation work; true stops the work
// early (the running script's time is up, or the game is closing). Set by the
// scripting layer; null never stops.
extern bool (*gen_work_should_stop)();
