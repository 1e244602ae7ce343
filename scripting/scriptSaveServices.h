// What saved script values (scriptSave.h) need of the game objects: a game
// object's script instance is saved as the object's serial id and loaded back
// as the live object that has that id now.
//
// Scripting only declares these; the game shell defines them (its BaseObject
// is the native side of every game object's instance, tagged
// class_tag<BaseObject>()) and binds the look-up from the gameobj plug-in;
// test programs supply their own. Main thread only.
#pragma once

#include <squirrel.h>

#include <cstdint>

class BaseObject;

// The live game object with that serial id, or null; the variable is null
// until the plug-in is bound.
extern BaseObject* (*get_gameobj_by_ser_id)(unsigned serial_id);

// The serial id saved games refer to the object by.
uint32_t gameobj_serial_id(const BaseObject* obj);

// Pushes the object's script instance onto vm's stack; throws
// sqbind::SquirrelError when it has none to push.
void push_gameobj(BaseObject* obj, HSQUIRRELVM vm);
