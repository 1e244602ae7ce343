// GUI elements, property slots, setters and the style engine.
#include "engine/gui/guiElement.h"

#include "engine/app.h"
#include "engine/debug.h"
#include "engine/gui/guiEvents.h"
#include "engine/gui/guiScreen.h"

// ---------------------------------------------------------------- records --

BaseGuiProperty::~BaseGuiProperty()
{
  // Iteratively, so a long chain cannot exhaust the stack.
  BaseGuiProperty* p = next;
  next = nullptr;
  while (p) {
    BaseGuiProperty* n = p->next;
    // Cut before the delete: the deleted record's destructor then finds no chain of its own, so
    // the depth stays at one.
    p->next = nullptr;
    delete p;
    p = n;
  }
}

// The record owns the template handed to gui_transition_prop and frees it with itself.
GuiTransitionProperty::~GuiTransitionProperty() { delete value.tmpl; }

BaseGuiProperty* gui_transition_prop(GuiTransition* tmpl, const char* slots, BaseGuiProperty* next)
{
  GuiTransitionSpec spec;
  spec.tmpl = tmpl;
  // The zero fill leaves every byte after the copied text zero. A null slots text becomes empty,
  // which restyle reads as every slot.
  memset(spec.slots, 0, sizeof(spec.slots));
  strncpy(spec.slots, slots ? slots : "", NUM_GUI_PROPS);
  return new GuiTransitionProperty(spec, next);
}

// ---------------------------------------------------------------- element --

BaseGuiElement::~BaseGuiElement()
{
  // Taken out of the parent's children first, so the parent keeps no pointer to the freed element.
  if (parent) parent->removeChild(this);
  forget_queued_gui_element(this);
  for (BaseGuiElement* c : children) {
    // Parent cleared before the delete, so the child's destructor does not call removeChild on the
    // list being walked here.
    c->parent = nullptr;
    delete c;
  }
  children.clear();
  // ownProps heads the chain of the element's own records; deleting the head frees the whole
  // chain.
  delete ownProps;
  for (GuiTransition*& t : transitions) {
    delete t;
    t = nullptr;
  }
  delete_gui_listeners(onPress);
  delete_gui_listeners(onRelease);
  delete_gui_listeners(onClick);
  delete_gui_listeners(onCheckChanged);
  delete_gui_listeners(onClickKey);
  delete_gui_listeners(onValueChanged);
}

void BaseGuiElement::layout(vec4f avail, float scale)
{
  // The base layout gives itself and every child the whole available rectangle at the same scale.
  rect = avail;
  innerRect = avail;
  layoutScale = scale;
  for (BaseGuiElement* c : children) c->layout(avail, scale);
}

void BaseGuiElement::addChild(BaseGuiElement* child)
{
  if (!child) return;
  // Re-parenting moves the child: it leaves its old parent's list first, so it is never in two
  // lists.
  if (child->parent) child->parent->removeChild(child);
  child->parent = this;
  children.push_back(child);
  child->needRestyle = true;
  // Flagging the parent makes the next restyle redo it and then, forced, every element under it.
  needRestyle = true;
}

bool BaseGuiElement::removeChild(BaseGuiElement* child)
{
  int i = children.find(child);
  // A pointer that is not among the children returns false and changes nothing.
  if (i < 0) return false;
  children.erase(i, 1);
  child->parent = nullptr;
  needRestyle = true;
  return true;
}

void BaseGuiElement::setClassFlag(int flag, bool on)
{
  // flag is a bit index and must be 0..31 for the shift. Only a real change marks restyle, so
  // repeated sets cost nothing.
  uint32_t bit = 1u << flag;
  uint32_t f = on ? (classFlags | bit) : (classFlags & ~bit);
  if (f == classFlags) return;
  classFlags = f;
  markRestyle();
}

void BaseGuiElement::markRestyle()
{
  needRestyle = true;
  // The parent is flagged too, so restyle redoes it and then, forced, all its children, this
  // element's siblings included.
  if (parent) parent->needRestyle = true;
}

// ---------------------------------------------------------------- setters --

namespace
{
template <typename T>
bool same_value(const T& a, const T& b)
{
  // Plain equality. The specialisations below compare by content: vectors bit for bit (so -0 and 0
  // differ), text with strcmp, colours by packed value.
  return a == b;
}
template <>
bool same_value(const GuiVec& a, const GuiVec& b)
{
  return memcmp(&a.v, &b.v, sizeof(vec4f)) == 0;
}
template <>
bool same_value(const GuiText& a, const GuiText& b)
{
  return strcmp(a.s, b.s) == 0;
}
template <>
bool same_value(const D3dColor& a, const D3dColor& b)
{
  return a.u == b.u;
}
}  // namespace

template <int Slot>
void set_gui_prop(BaseGuiElement* e, const typename GuiSlotType<Slot>::type& value, bool quiet)
{
  typedef typename GuiSlotType<Slot>::type T;
  // An owned slot is updated in place, and an unchanged value returns without a restyle mark.
  // Otherwise a new record is pushed onto the head of ownProps, and the slot pointer gets low bit
  // 1 to mark it as owned.
  if (e->ownsProp(Slot)) {
    GuiProperty<T>* p = static_cast<GuiProperty<T>*>(e->prop(Slot));
    if (same_value(p->value, value)) return;
    p->value = value;
  } else {
    GuiProperty<T>* p = new GuiProperty<T>(Slot, value, e->ownProps);
    e->ownProps = p;
    e->props[Slot] = uintptr_t(p) | 1u;
  }
  // quiet stores the value but marks nothing: styles and transitions are redone only when
  // something else flags the element.
  if (!quiet) e->markRestyle();
}

#define GUI_INSTANTIATE_SETTER(slot) \
  template void set_gui_prop<slot>(BaseGuiElement*, const GuiSlotType<slot>::type&, bool);
GUI_INSTANTIATE_SETTER(0)
GUI_INSTANTIATE_SETTER(3) GUI_INSTANTIATE_SETTER(4) GUI_INSTANTIATE_SETTER(5) GUI_INSTANTIATE_SETTER(6)
GUI_INSTANTIATE_SETTER(7) GUI_INSTANTIATE_SETTER(8) GUI_INSTANTIATE_SETTER(9) GUI_INSTANTIATE_SETTER(10)
GUI_INSTANTIATE_SETTER(11) GUI_INSTANTIATE_SETTER(12) GUI_INSTANTIATE_SETTER(14) GUI_INSTANTIATE_SETTER(15)
GUI_INSTANTIATE_SETTER(16) GUI_INSTANTIATE_SETTER(17) GUI_INSTANTIATE_SETTER(18) GUI_INSTANTIATE_SETTER(19)
GUI_INSTANTIATE_SETTER(20) GUI_INSTANTIATE_SETTER(21) GUI_INSTANTIATE_SETTER(22) GUI_INSTANTIATE_SETTER(23)
GUI_INSTANTIATE_SETTER(24) GUI_INSTANTIATE_SETTER(25) GUI_INSTANTIATE_SETTER(28) GUI_INSTANTIATE_SETTER(29)
GUI_INSTANTIATE_SETTER(30) GUI_INSTANTIATE_SETTER(32)
#undef GUI_INSTANTIATE_SETTER

void set_element_pressed(BaseGuiElement* e, bool value, bool quiet) { set_gui_prop<GUI_PRESSED>(e, value, quiet); }
void set_element_hover(BaseGuiElement* e, bool value, bool quiet) { set_gui_prop<GUI_HOVER>(e, value, quiet); }
void set_element_checked(BaseGuiElement* e, bool value, bool quiet) { set_gui_prop<GUI_CHECKED>(e, value, quiet); }
void set_element_value(BaseGuiElement* e, double value, bool quiet) { set_gui_prop<GUI_VALUE>(e, value, quiet); }
void set_element_offsets(BaseGuiElement* e, vec4f value, bool quiet) { set_gui_prop<GUI_OFFSETS>(e, value, quiet); }
// Because text is compared with strcmp, the same text from another buffer counts as unchanged.
void set_element_text(BaseGuiElement* e, const char* text, bool quiet) { set_gui_prop<GUI_TEXT>(e, GuiText(text), quiet); }

bool get_element_pressed(const BaseGuiElement* e) { return get_gui_prop<GUI_PRESSED>(e, false); }
bool get_element_checked(const BaseGuiElement* e) { return get_gui_prop<GUI_CHECKED>(e, false); }
bool get_element_hover(const BaseGuiElement* e) { return get_gui_prop<GUI_HOVER>(e, false); }
// Empty slots read as false, a value of 0 and a maximum of 1.
double get_element_value(const BaseGuiElement* e) { return get_gui_prop<GUI_VALUE>(e, 0.0); }
double get_element_max_value(const BaseGuiElement* e) { return get_gui_prop<GUI_MAX_VALUE>(e, 1.0); }

const char* get_element_text(const BaseGuiElement* e)
{
  BaseGuiProperty* p = e->prop(GUI_TEXT);
  // An empty slot reads as the empty string, never null.
  return p ? static_cast<GuiProperty<GuiText>*>(p)->value.s : "";
}

vec4f get_element_offsets(BaseGuiElement* e, bool running)
{
  vec4f v = get_gui_prop<GUI_OFFSETS>(e, GuiVec());
  // running puts the slot's style transition over the static value, passing time_dt.
  if (running && e->transitions[GUI_OFFSETS]) v = e->transitions[GUI_OFFSETS]->value(v, time_dt);
  return v;
}

// -------------------------------------------------------------- behaviours --

void add_behavior(BaseGuiElement* e, NewGuiEventHandler* behavior)
{
  // A null behaviour or one already attached is ignored, so attach runs once per element and
  // behaviour; its event mask is OR-ed in and never removed here.
  if (!behavior || e->behaviors.find(behavior) >= 0) return;
  e->behaviors.push_back(behavior);
  behavior->attach(e);
  e->eventMask |= behavior->eventMask;
}

bool add_behavior(BaseGuiElement* e, const char* name)
{
  NewGuiEventHandler* b = get_behavior(name);
  // An unknown name returns false and attaches nothing.
  if (!b) return false;
  add_behavior(e, b);
  return true;
}

// -------------------------------------------------------------- resolving --

namespace
{
enum SlotKind : uint8_t
{
  K_NONE,
  K_COLOR,
  K_FLOAT,
  K_VEC,
};

// How each slot resolves, and its default when empty.
struct SlotInfo
{
  SlotKind kind;
  float def[4];
};

// The kind and default of each slot. K_NONE slots hold non-vector values; they resolve to zero and
// never take a transition.
const SlotInfo slot_info[NUM_GUI_PROPS] = {
    {K_NONE, {}},                         // 0 text
    {K_NONE, {}},                         // 1
    {K_NONE, {}},                         // 2
    {K_COLOR, {0.f, 0.f, 0.f, 68.f / 255.f}},  // 3: 0x44000000
    {K_FLOAT, {}},                        // 4
    {K_VEC, {}},                          // 5
    {K_FLOAT, {}},                        // 6
    {K_FLOAT, {}},                        // 7
    {K_FLOAT, {}},                        // 8
    {K_FLOAT, {}},                        // 9
    {K_COLOR, {}},                        // 10
    {K_FLOAT, {30.f, 30.f, 30.f, 30.f}},  // 11
    {K_COLOR, {1.f, 1.f, 1.f, 1.f}},      // 12: 0xFFFFFFFF
    {K_NONE, {}},                         // 13
    {K_FLOAT, {}},                        // 14
    {K_FLOAT, {}},                        // 15
    {K_FLOAT, {}},                        // 16
    {K_FLOAT, {}},                        // 17
    {K_COLOR, {}},                        // 18
    {K_VEC, {}},                          // 19 offsets
    {K_VEC, {10.f, 10.f, 10.f, 10.f}},    // 20
    {K_FLOAT, {}},                        // 21
    {K_FLOAT, {}},                        // 22
    {K_NONE, {}},                         // 23 pressed
    {K_NONE, {}},                         // 24 checked
    {K_NONE, {}},                         // 25 hover
    {K_NONE, {}},                         // 26
    {K_NONE, {}},                         // 27
    {K_NONE, {}},                         // 28 value
    {K_NONE, {}},                         // 29 maximum
    {K_FLOAT, {}},                        // 30
    {K_NONE, {}},                         // 31
    {K_FLOAT, {100.f, 100.f, 100.f, 100.f}},  // 32
};

vec4f resolve_one(uintptr_t slot_ptr, int slot)
{
  const SlotInfo& info = slot_info[slot];
  // The low ownership bit is masked off to get the record. An empty slot gives the default (slot
  // 11 gives {30,30,30,30}), and a float of 5 splats to {5,5,5,5}.
  BaseGuiProperty* p = (BaseGuiProperty*)(slot_ptr & ~uintptr_t(1));
  if (!p) return make4f(info.def[0], info.def[1], info.def[2], info.def[3]);
  switch (info.kind) {
    case K_COLOR: return color_to_vec4f(static_cast<GuiProperty<D3dColor>*>(p)->value);
    case K_FLOAT: return v_splat(static_cast<GuiProperty<float>*>(p)->value);
    case K_VEC: return static_cast<GuiProperty<GuiVec>*>(p)->value.v;
    default: return v_zero();
  }
}
}  // namespace

// Only colour, float and vector slots can be animated; slots out of range give false.
bool gui_slot_transitions(int slot) { return slot >= 0 && slot < NUM_GUI_PROPS && slot_info[slot].kind != K_NONE; }

void resolve_gui_props(const uintptr_t* slots, vec4f* out)
{
  for (int i = 0; i < NUM_GUI_PROPS; i++) out[i] = resolve_one(slots[i], i);
}

vec4f resolve_gui_prop(const BaseGuiElement* e, int slot) { return resolve_one(e->props[slot], slot); }

vec4f get_gui_value(BaseGuiElement* e, int slot, float dt)
{
  vec4f v = resolve_one(e->props[slot], slot);
  // A running transition replaces the resolved value with its own value for this dt.
  if (GuiTransition* t = e->transitions[slot]) v = t->value(v, dt);
  return v;
}

// ------------------------------------------------------------------ style --

void GuiStyle::addSheet(GuiSelector* selector, BaseGuiProperty* props)
{
  // The sheet takes ownership of selector and props, which removeAllSheets frees. A sheet without
  // a selector gets order 0 and never matches in restyle.
  Sheet s = {selector, props, selector ? selector->order() : 0};
  sheets.push_back(s);
}

void GuiStyle::removeAllSheets()
{
  for (Sheet& s : sheets) {
    delete s.selector;
    delete s.props;
  }
  sheets.clear();
}

namespace
{
// The matched sheets of the element being restyled; consumed before the
// recursion into the children, so one buffer serves the whole walk.
DynArray<int> matched;

// Attaches each named behaviour the element lacks; unknown names are skipped.
void attach_named_behaviors(BaseGuiElement* e, const char* names)
{
  if (!names) return;
  // names holds NUL-ended strings ended by an empty one; add_behavior drops the null that
  // get_behavior gives for an unknown name.
  for (const char* n = names; *n; n += strlen(n) + 1) add_behavior(e, get_behavior(n));
}
}  // namespace

void GuiStyle::restyle(BaseGuiElement* e, bool force)
{
  if (!e) return;
  // A clean element keeps its slots, but its descendants may be dirty, so the walk goes on
  // unforced; a dirty element is redone and forces its whole subtree.
  if (!force && !e->needRestyle) {
    for (BaseGuiElement* c : e->children) restyle(c, false);
    return;
  }

  matched.clear();
  for (int i = 0; i < sheets.num; i++)
    if (sheets[i].selector && sheets[i].selector->matches(e)) matched.push_back(i);
  // By (order, index): later sheets override earlier ones, and of equal
  // orders the one added last wins. Insertion sort: the lists are short and
  // already in index order.
  for (int i = 1; i < matched.num; i++) {
    int v = matched[i], j = i;
    // Strictly greater keeps the sort stable: orders 2,1,1 at indices 0,1,2 sort to indices 1,2,0,
    // so sheet 2 is applied after sheet 1 and overrides it.
    while (j > 0 && sheets[matched[j - 1]].order > sheets[v].order) {
      matched[j] = matched[j - 1];
      j--;
    }
    matched[j] = v;
  }

  uintptr_t slots[NUM_GUI_PROPS];
  GuiTransition* templates[NUM_GUI_PROPS] = {};
  // Starts from the element's own records only (low bit set); style records are collected afresh
  // each time.
  for (int i = 0; i < NUM_GUI_PROPS; i++) slots[i] = (e->props[i] & 1u) ? e->props[i] : 0;

  for (int m : matched) {
    for (BaseGuiProperty* p = sheets[m].props; p; p = p->next) {
      if (p->id == GUI_PROP_BEHAVIORS) {
        // Behaviours only accumulate: restyle attaches them as sheets match and never detaches
        // them.
        attach_named_behaviors(e, static_cast<GuiProperty<GuiBehaviorNames>*>(p)->value.names);
      } else if (p->id == GUI_PROP_TRANSITION) {
        const GuiTransitionSpec& spec = static_cast<GuiProperty<GuiTransitionSpec>*>(p)->value;
        // An empty slot list sets the template for every slot; otherwise each byte is a slot
        // number plus one. A later spec overwrites an earlier one slot by slot.
        if (!spec.slots[0]) {
          for (GuiTransition*& t : templates) t = spec.tmpl;
        } else {
          for (const char* s = spec.slots; *s; s++) {
            // A fixed file text and line keep this assertion's message the same whatever the code
            // around it; a byte outside 1..NUM_GUI_PROPS is fatal.
            ASSERT_AT("guiRuntime", 0, *s>0 && *s<=NUM_GUI_PROPS);
            templates[*s - 1] = spec.tmpl;
          }
        }
      } else if (p->id >= 0 && p->id < NUM_GUI_PROPS) {
        // Owned slots (low bit 1) are never overridden by style; any other slot takes each
        // matching record, so the last one applied wins.
        if (!(slots[p->id] & 1u)) slots[p->id] = uintptr_t(p);
      }
    }
  }
  // Emptied here because the recursive calls below reuse the same buffer.
  matched.clear();

  // Compares record pointers, not values: transitions are rebuilt only when some slot points at a
  // different record, and then every old transition is dropped. Old values are resolved before the
  // swap, so each new transition starts from what was shown.
  if (memcmp(slots, e->props, sizeof(slots)) != 0) {
    vec4f old_values[NUM_GUI_PROPS];
    resolve_gui_props(e->props, old_values);
    for (GuiTransition*& t : e->transitions) {
      delete t;
      t = nullptr;
    }
    memcpy(e->props, slots, sizeof(slots));
    for (int i = 0; i < NUM_GUI_PROPS; i++) {
      if (!templates[i] || !gui_slot_transitions(i)) continue;
      // Each element gets its own clone of the template, started from the slot's previous value;
      // the templates stay owned by the sheets' records.
      e->transitions[i] = templates[i]->clone();
      e->transitions[i]->start(old_values[i]);
    }
  }
  e->needRestyle = false;
  // After an element is restyled, each child is restyled forced, whatever its own flag.
  for (BaseGuiElement* c : e->children) restyle(c, true);
}
