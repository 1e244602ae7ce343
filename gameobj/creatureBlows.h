// A creature's blow on its way to the player, seen before it lands: a
// lunge (the creature itself swoops at where the player was and comes
// back) or a shot (a glowing ball with a trail that flies from its mouth,
// turning a little after the player). The harm lands when the lunge or the
// shot reaches the player; one that misses (the player dodged, a building
// or the land was in the way) does no harm. Nothing is harmed outside play
// or while the player rests after a fall. Each blow marks the side of the
// view it came from (blowMark.h).
//
// The blow lives in its creature (Creature::blow): it is not saved, and it
// goes with its creature. Main thread only.
#pragma once

#include "engine/vec4f.h"

class Creature;
class Player;

enum
{
  BLOW_LUNGE,  // the creature swoops at the player
  BLOW_SHOT,   // the creature sends a shot
};

struct CreatureBlow
{
  enum Phase
  {
    IDLE,
    LUNGING,  // the creature on its way to `at`
    FLYING,   // the shot at `at`, moving at `vel`
  };
  int phase = IDLE;
  float time = 0.f;  // seconds since it began
  vec4f at = {0.f, 0.f, 0.f, 1.f};
  vec4f vel = {0.f, 0.f, 0.f, 0.f};
  int trail = -1;  // the shot's trail slot
};

// A lunge stops this short of where the player was; it hurts a player
// within LUNGE_REACH of where it ends.
const float LUNGE_STOP = 1.5f;
const float LUNGE_REACH = 2.5f;
const float LUNGE_MOST_TIME = 1.f;
// A shot hurts a player it passes within SHOT_REACH of; it turns after the
// player at SHOT_STEER (1/s) and fades after SHOT_LIFE seconds.
const float SHOT_REACH = 1.5f;
const float SHOT_STEER = 0.8f;
const float SHOT_LIFE = 3.f;

// Once a tick, after the objects' tick: how the player moves, which the
// blows lead by (a player who keeps its course is met, one who turns or
// dashes aside after a blow set out may get away).
void note_player_motion(float dt);

// The creature strikes at the player now: its lunge or its shot begins.
void start_blow(Creature& c, const Player& prey);
// One tick of a lunge: true while the creature lunges (its own moving
// waits meanwhile).
bool lunge_step(Creature& c, float dt);
// One tick of a shot in flight.
void shot_step(Creature& c, float dt);
// The blow goes with its creature.
void end_blow(CreatureBlow& blow);
