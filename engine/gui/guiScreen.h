// GUI screens: input routing, restyle and layout, and deferred destruction.
//
// A screen owns one tree of elements. processInput drains the engine's input
// queue: it tracks the element under the pointer (sending enter and leave),
// captures the element a mouse button went down on (which then gets every
// event until the buttons are up), routes each input to its target, and at
// the end asks the tree for a tooltip. restyle restyles the dirty parts of
// the tree and lays it out over the whole back buffer.
//
// Input belongs to the screen that saw it begin: a button-up or a key-up
// whose press this screen did not take, a key's repeats, and the second
// press of a double click whose first press went to another screen (the
// one this input opened or closed) are dropped, and buttons held since
// before the screen took them do not count as held in its events. So a
// click or a double click that opens a screen never acts on the next one.
// resetState forgets what was taken before it.
//
// keyPresses holds the key presses processInput passed on, each once, in
// order, with the modifiers it carried: a screen's own keys (a focus that
// moves, Enter, Escape) read them there, so two presses in one tick move
// twice, and a press a screen's processInputEvent takes for itself (not
// passing it on) is no key of the screen's.
//
// Screens and elements are never deleted while an event may still refer to
// them: they are queued, and destroy_queued_gui_elements deletes them once
// per tick (screens first, then elements). A screen's destructor queues its
// root. The concrete screens are the plug-in's subclasses. Main thread only.
#pragma once

#include "engine/gui/guiEvents.h"

class BaseGuiScreen
{
public:
  BaseGuiElement* root = nullptr;
  BaseGuiElement* captured = nullptr;  // got the last button-down
  BaseGuiElement* hovered = nullptr;
  GuiStyle* style = nullptr;
  // Mouse buttons (flag bits as in InputEvent.flags) whose press this screen
  // took and that are still down; those taken since the last reset.
  uint32_t heldButtons = 0, takenButtons = 0;
  // Keys whose key-down this screen took and that are still down.
  uint8_t heldKeys[32] = {};
  // Key-downs (not repeats) of the last processInput that reached the base
  // processInputEvent.
  DynArray<InputEvent> keyPresses;

  BaseGuiScreen() {}
  BaseGuiScreen(const BaseGuiScreen&) = delete;
  BaseGuiScreen& operator=(const BaseGuiScreen&) = delete;
  // Queues the root for destruction.
  virtual ~BaseGuiScreen();

  virtual void processInput();
  virtual void processInputEvent(NewGuiInputEvent* event, BaseGuiElement* target);
  virtual void resetState();
  virtual void restyle();
  // Queues the screen for destruction.
  virtual void release();

  // One input event as processInput routes it (for callers with their own
  // queue, and for tests).
  void routeInput(NewGuiInputEvent* event);
  // False for input that began before this screen took it (see above);
  // strips from the event the buttons held on another screen's behalf.
  bool ownsInput(InputEvent& input);
  // The tooltip query at (x, y); hide_tooltip when no tooltip box answers.
  void queryTooltip(float x, float y);
};

// The GUI event type of an input type; fatal for unknown types.
uint32_t gui_event_type_of_input(int input_type);

// Null and already queued pointers are ignored.
void queue_destruction(BaseGuiElement* element);
void queue_destruction(BaseGuiScreen* screen);
// Deletes the queued screens, then the queued elements.
void destroy_queued_gui_elements();
// Called by a dying element: it leaves the queue (its subtree dies with it).
void forget_queued_gui_element(BaseGuiElement* element);
