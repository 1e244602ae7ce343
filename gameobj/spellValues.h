// The numbers of every spell in one table: what it costs, how far it
// reaches, how strong it is and how long it lasts, looked up by spell id.
// The fields mean, per spell:
//
//   id  spell          radius (cells)        amount                      duration (s)  speed
//   39  Fireball       burn radius           harm                        flight        units/s
//   40  Water globe    splash radius         water depth at the centre   flight        units/s
//   41  Fracture       -                     height of the step          -             -
//   43  Meteor         crater radius         harm                        fall          units/s
//   44  Hill           hill radius           height at the centre        -             -
//   45  Pit            pit radius            depth at the centre         -             -
//   46  Volcano        cone radius           lava per second (centre)    eruption      -
//   47  Water source   source radius         water per second (centre)   flow          -
//   48  Water sink     sink radius           water taken per second      flow          -
//   49  Thunderstorm   storm radius          harm per strike             storm         strikes/s
//   50  Healing        -                     health restored             -             -
//   51  Lightning      strike radius         harm                        -             -
//   68  Castle         -                     -                           -             -
//   71  Use portal     -                     -                           -             -
//   83  Guard tower    -                     -                           -             -
//
// The land spells (fracture, hill, pit, volcano, water source and sink,
// thunderstorm) fly to their target at LAND_MISSILE_SPEED and act there.
// Mana: the player holds at most PLAYER_MAX_MANA and regains MANA_REGEN a
// second. Main thread only.
#pragma once

struct SpellValues
{
  int id;
  float mana;
  float radius;
  float amount;
  float duration;
  float speed;
};

const float MANA_REGEN = 2.f;       // mana a second: an empty bar fills in 50 s
const float MAX_CAST_RANGE = 220.f;  // how far along the view the land can be aimed at

// The row of a spell id, null for an id not in the table.
const SpellValues* spell_values(int id);

const float STORM_RAIN = 0.04f;      // water a second on every cell under a thunderstorm
const float METEOR_HEIGHT = 90.f;    // a meteor starts this far above its target
const float METEOR_DEPTH = 0.35f;    // a crater is this many radii deep
const float VOLCANO_CONE = 4.f;      // height a volcano's cone rises by at its centre
const float SPELL_GLOW_TIME = 1.f;   // a cast spell sparkles at its target this long
const float LAND_MISSILE_SPEED = 60.f;  // units a second of the land spells on their way

// ---- the world's own objects ----

// A new game holds these spells (Fireball, Hill, Pit, Healing, Use portal);
// the others lie in the worlds as spell objects, picked up by flying
// through them.
const int INITIAL_SPELLS[] = {39, 44, 45, 50, 71};
const int SPELL_OBJECTS_PER_WORLD = 2;   // at most; only spells the player lacks
const float SPELL_OBJECT_HOVER = 3.f;    // over the ground
const float SPELL_PICKUP_RADIUS = 2.5f;  // the player flies this near to take it
const float SPELL_PILLAR_HEIGHT = 40.f;  // the light pillar that shows it from afar
const float PICKUP_ANIM_TIME = 2.5f;     // the found spell's icon shows this long

// Mana gatherers draw mana from the land and send it to the player's castle
// as mana balls: each adds its mana to the player's bar on arrival.
const int GATHERERS_PER_WORLD = 2;
const float GATHERER_RATE = 0.5f;        // mana a second a gatherer collects
const float MANA_BALL_AMOUNT = 5.f;      // mana one ball carries
const float MANA_BALL_SPEED = 12.f;      // units a second
const float MANA_BALL_LIFE = 60.f;       // seconds before a ball that cannot arrive fades
const float GATHERER_REACH = 90.f;       // a castle farther off gets no balls
const float GATHERER_TOP = 3.f;          // balls leave from this high

// Time triggers and sensors start a world event once: a creature wave or a
// portal opening. Sensors fire when the player comes within their radius.
const float TRIGGER_DELAY_MIN = 90.f;    // seconds of play before a world's trigger
const float TRIGGER_DELAY_MAX = 240.f;
const float SENSOR_RADIUS = 10.f;
const int WAVE_CREATURES = 3;            // creatures a wave brings
const float WAVE_RING = 30.f;            // they come from this far round the event

// Natural volcanoes stand on the vents of volcanic worlds and erupt now and
// then: lava wells up from the vent and rocks fly.
const float ERUPTION_INTERVAL_MIN = 120.f;  // seconds between eruptions
const float ERUPTION_INTERVAL_MAX = 300.f;
const float ERUPTION_TIME = 12.f;           // seconds of lava
const float ERUPTION_LAVA = 0.4f;           // lava a second at the centre
const float ERUPTION_RADIUS = 3.f;          // of the lava source, in cells

// Village figures build a house nearby now and then with the house spell,
// whose missile builds where it lands.
const int FIGURES_PER_WORLD = 6;
const float BUILD_INTERVAL = 240.f;     // seconds between a figure's houses
const int HOUSES_PER_FIGURE = 2;        // a figure builds at most this many
const float HOUSE_MISSILE_SPEED = 14.f;
const float HOUSE_MISSILE_LIFE = 8.f;
