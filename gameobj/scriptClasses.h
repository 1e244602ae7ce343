// The plug-in's classes in the world script VM: a script class per list
// class, each derived from "BaseObject" (the class whose instances saved
// script graphs write as serial ids), so scripts can place objects, keep
// them in tables and find them again after a load. A script instance of a
// deleted object holds a null object.
//
//   LandMonster(x, y, z)    a new object of that class at (x, y, z)
//   place_castle(x, z)      a castle on cell (x, z), then the trees and stones
//   place_portal(x, z, t)   a portal on cell (x, z) to world t
//   place_world_objects(w)  the objects of a new world from its entry table
//                           {seed, castle = {x, z}, portals = [{x, z, target}],
//                           level, vents = [{x, z}]}: castle, portals, trees
//                           and stones, creatures, figures, gatherers, spells,
//                           triggers and volcanoes
//
// Binding again after a plug-in reload keeps the classes, so existing
// instances stay instances of them. Every object a script makes (by its
// class, or placed for it by a native: castles, portals, scenery and all that
// a world's entry places) is charged to the script's memory budget
// until it is deleted, also when it is deleted by a later library after a
// reload; one whose making fails is charged nothing. A script places an
// object only while the world has room for it: fewer than 64 castles, 256
// guard towers, 1,024 portals and 32,768 objects in all; past that it gets a
// script error. A call that fails, for that or any reason, takes away again
// everything it placed (a world entry's castle and portals too).
// A native reads at most 4,096 entries of one of the script's arrays (more
// is a script error). Main thread only.
#pragma once

#include <squirrel.h>

class PluginObject;

void bind_object_classes(HSQUIRRELVM vm);
// An object is deleted: what a script was charged for it is given back.
void uncharge_script_object(PluginObject* obj);
