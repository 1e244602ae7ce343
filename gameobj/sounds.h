// The plug-in's sounds: it raises the game's sound events where its objects
// act and never names a sound file (the sound script decides what plays).
//
//   menus      a key that acts in a menu clicks ("universe_map" in the
//              universe, "main_menu" in the others)
//   portals    each portal hums where it stands ("portal_loop", a tracked
//              positional sound that follows the wrapped world); flying
//              into one plays "use_portal"
//   player     the flying player whooshes as a dash starts ("generic_cast");
//              a cast that fails fizzles where the player is
//   objects    missiles in flight, fires and creatures are heard where they
//              are, each sound following its object as it moves
//   game menu  as it opens the world's sounds (land, objects) fade out: the
//              world stands still behind it; the lasting ones (hums,
//              fires, flights, the moving land) start again by themselves
//              at the first tick of play after it closes
// Main thread only.
#pragma once

#include "engine/vec4f.h"

void menu_click_sound(bool universe);
void portal_entered_sound();
// turn: the player's dash this tick (-1 back, 0 none, 1 forward).
void player_flight_sound(int turn);
// The fizzle of a cast that did not happen, at the player.
void failed_cast_sound();
// Every tick: starts the hum of new portals, restarts hums that were
// stopped (a new world stops every world sound) and fades out the hums of
// portals that are gone.
void update_object_sounds();
// True in play (and the developer's free flight): the world's own objects
// are heard then, not in the world behind the main menu.
bool world_sounds_heard();
// Fades out every hum (the plug-in closes).
void stop_object_sounds();

// The sound event of that name at a place in the world (a tracked
// positional sound); its channel, 0 when nothing plays.
unsigned world_sound(const char* event, vec4f at);
// A sound that follows a moving object: *channel holds it between ticks
// (0 at first). Started when it is not playing (the first call, and again
// after the world's sounds were stopped or a short one ended), moved to
// pos otherwise.
void follow_sound(unsigned* channel, const char* event, vec4f pos, vec4f vel);
// Fades out a followed sound and forgets it.
void end_sound(unsigned* channel);

// Fades out every sound of the world (the game menu opens).
void fade_world_sounds();
