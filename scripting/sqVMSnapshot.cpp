// Squirrel's internal headers define macros named like common words (type,
// _table, ...), so they stay confined to this file.
#include "scripting/sqVMSnapshot.h"

#include "scripting/scriptHeap.h"

#include <sqpcheader.h>
#include <sqvm.h>
#include <sqstring.h>
#include <sqtable.h>
#include <sqarray.h>
#include <sqfuncproto.h>
#include <sqclosure.h>
#include <sqclass.h>
#include <squserdata.h>

#include <unordered_set>

namespace
{

// The objects reachable from the roots, each met once.
struct Walk
{
  // Keyed by the object's reference-counted body, so an object reached along several paths, or
  // along a cycle, is queued and recorded once.
  std::unordered_set<const void*> seen;
  // A stack rather than recursion: deep or long chains of tables cannot overflow the native stack.
  std::vector<SQObject> todo;

  // Only reference types are walked; integers, floats, strings, booleans and null carry nothing to
  // put back.
  void add(const SQObject& o)
  {
    switch (type(o)) {
      case OT_TABLE:
      case OT_ARRAY:
      case OT_INSTANCE:
      case OT_CLASS:
      case OT_CLOSURE:
      case OT_NATIVECLOSURE:
      case OT_WEAKREF:
      case OT_USERDATA:
      case OT_OUTER:
      case OT_GENERATOR:
      case OT_THREAD:
        if (seen.insert(o._unVal.pRefCounted).second) todo.push_back(o);
        break;
      default:
        break;
    }
  }
  // The raw-pointer overloads let fields that may be null (a closure's root, a table's or class's
  // delegate or base) be added without checks at each call.
  void add(SQWeakRef* w)
  {
    if (!w) return;
    SQObject o;
    o._type = OT_WEAKREF;
    o._unVal.pWeakRef = w;
    add(o);
  }
  void add(SQTable* t)
  {
    if (t) add(SQObjectPtr(t));
  }
  void add(SQClass* c)
  {
    if (c) add(SQObjectPtr(c));
  }
};

// A null weak reference becomes a null object, so restore can tell "had no root" from "had this
// root" by the slot's type.
SQObjectPtr weak_object(SQWeakRef* w)
{
  SQObjectPtr p;
  if (w) {
    SQObject o;
    o._type = OT_WEAKREF;
    o._unVal.pWeakRef = w;
    p = o;
  }
  return p;
}

// Puts a vector back as saved: n elements (get(i)) in storage of cap
// elements, so its memory is what it was.
template <class T, class Get>
void put_back(sqvector<T>& v, SQUnsignedInteger n, SQUnsignedInteger cap, Get get)
{
  // A different capacity means the run grew or shrank the storage. A new vector reserved at the
  // saved capacity brings the memory back to its former size, e.g. saved 3 of 4 slots, run grew it
  // to 16: fresh holds 3 in 4.
  if (v.capacity() != cap) {
    sqvector<T> fresh;
    if (cap) fresh.reserve(cap);
    for (SQUnsignedInteger i = 0; i < n; i++) fresh.push_back(get(i));
    v.swap(fresh);  // the run's elements go with fresh
    return;
  }
  // Same capacity: resize and assign in place, with no reallocation.
  v.resize(n);
  for (SQUnsignedInteger i = 0; i < n; i++) v[i] = get(i);
}

}  // namespace

void VMSnapshot::take(HSQUIRRELVM v)
{
  release();
  vm = v;
  // The copy is the game's, not the script's: charged to no ceiling.
  void* before = script_heap_begin_entry(nullptr);
  SQSharedState* ss = _ss(v);
  // Every saved value goes into this one array, so a single handle keeps the whole snapshot alive.
  // Slots 0 and 1 are the root and constant tables.
  SQArray* k = SQArray::Create(ss, 0);
  SQObjectPtr held(k);
  k->Append(v->_roottable);
  k->Append(ss->_consts);

  Walk w;
  w.add(v->_roottable);
  w.add(ss->_consts);
  // The handles the game holds are roots too, so objects reachable only from them are saved as
  // well.
  for (SQUnsignedInteger i = 0; i < ss->_refs_table.Nodes(); i++) w.add(ss->_refs_table.Held(i));

  while (!w.todo.empty()) {
    SQObject o = w.todo.back();
    w.todo.pop_back();
    // Appending the object itself holds a reference to it, so the raw pointer in its record stays
    // valid until release. `at` is the index just past it, where its saved data begins: a table
    // recorded when k held 5 gets at 6, delegate in 6 and slot copy in 7.
    auto record = [&] {
      k->Append(o);
      records.push_back(Record{(int)type(o), o._unVal.pRefCounted, (size_t)k->Size()});
    };
    switch (type(o)) {
      case OT_TABLE: {
        SQTable* t = _table(o);
        record();
        k->Append(t->_delegate ? SQObjectPtr(t->_delegate) : SQObjectPtr());
        SQTable* copy = SQTable::Create(ss, 0);
        copy->CopySlotsFrom(t);
        k->Append(SQObjectPtr(copy));
        w.add(t->_delegate);
        SQObjectPtr key, val;
        SQInteger at = 0;
        while ((at = t->Next(true, at, key, val)) != -1) {
          w.add(key);
          w.add(val);
        }
        break;
      }
      case OT_ARRAY: {
        SQArray* a = _array(o);
        record();
        k->Append(SQObjectPtr(a->Clone()));
        // The capacity is kept as an integer so put_back can restore the storage size, not just
        // the contents.
        k->Append(SQObjectPtr((SQInteger)a->_values.capacity()));
        for (SQInteger i = 0; i < a->Size(); i++) w.add(a->_values[i]);
        break;
      }
      case OT_INSTANCE: {
        SQInstance* in = _instance(o);
        record();
        // An instance holds one value per field of its class, so this count fixes how many slots
        // follow.
        SQUnsignedInteger n = in->_class->_defaultvalues.size();
        for (SQUnsignedInteger i = 0; i < n; i++) {
          k->Append(in->_values[i]);
          w.add(in->_values[i]);
        }
        w.add(in->_class);
        break;
      }
      case OT_CLASS: {
        SQClass* c = _class(o);
        record();
        SQTable* members = SQTable::Create(ss, 0);
        members->CopySlotsFrom(c->_members);
        k->Append(SQObjectPtr(members));
        k->Append(c->_attributes);
        k->Append(SQObjectPtr(c->_constructoridx));
        // Each vector is laid out as size, capacity, then a value/attributes pair per member. With
        // 2 fields and 1 method and at = 10: members 10, attributes 11, constructor 12, fields
        // 13–18, methods 19–22, metamethods from 23.
        for (SQClassMemberVec* vec : {&c->_defaultvalues, &c->_methods}) {
          k->Append(SQObjectPtr((SQInteger)vec->size()));
          k->Append(SQObjectPtr((SQInteger)vec->capacity()));
          for (SQUnsignedInteger i = 0; i < vec->size(); i++) {
            k->Append((*vec)[i].val);
            k->Append((*vec)[i].attrs);
            w.add((*vec)[i].val);
            w.add((*vec)[i].attrs);
          }
        }
        for (int i = 0; i < MT_LAST; i++) {
          k->Append(c->_metamethods[i]);
          w.add(c->_metamethods[i]);
        }
        w.add(c->_attributes);
        w.add(c->_base);
        break;
      }
      case OT_CLOSURE: {
        SQClosure* f = _closure(o);
        record();
        // Only the root is restored for a closure; its free variables are saved as OT_OUTER
        // objects in their own right.
        k->Append(weak_object(f->_root));
        for (SQInteger i = 0; i < f->_function->_noutervalues; i++) w.add(f->_outervalues[i]);
        for (SQInteger i = 0; i < f->_function->_ndefaultparams; i++) w.add(f->_defaultparams[i]);
        w.add(f->_env);
        w.add(f->_root);
        w.add(f->_base);
        break;
      }
      case OT_OUTER: {
        // A free variable shared by closures; one whose frame still runs
        // lives on the stack, out of reach of any run.
        SQOuter* out = _outer(o);
        if (out->_valptr == &out->_value) {
          record();
          k->Append(out->_value);
        }
        // The value is walked even when it lives on the stack, so what it refers to is still
        // saved.
        w.add(*out->_valptr);
        break;
      }
      case OT_NATIVECLOSURE: {
        SQNativeClosure* f = _nativeclosure(o);
        for (SQUnsignedInteger i = 0; i < f->_noutervalues; i++) w.add(f->_outervalues[i]);
        w.add(f->_env);
        break;
      }
      case OT_WEAKREF:
        w.add(_weakref(o)->_obj);
        break;
      case OT_USERDATA:
        w.add(_userdata(o)->_delegate);
        break;
      // Suspended code is not put back (a run may resume it), but what its
      // locals hold is.
      case OT_GENERATOR: {
        SQGenerator* g = _generator(o);
        w.add(g->_closure);
        for (SQUnsignedInteger i = 0; i < g->_stack.size(); i++) w.add(g->_stack[i]);
        break;
      }
      case OT_THREAD: {
        SQVM* t = _thread(o);
        w.add(t->_roottable);
        for (SQInteger i = 0; i < t->_top && i < (SQInteger)t->_stack.size(); i++) w.add(t->_stack[i]);
        break;
      }
      default:
        break;
    }
  }
  // The local `held` lets go at return; the added reference keeps the array alive until release.
  keep = held;
  sq_addref(v, &keep);
  script_heap_end_entry(before);
}

void VMSnapshot::restore()
{
  // Nothing was taken, or it was already restored or released.
  if (!vm) return;
  // What is put back at its former size is charged to the VM as before.
  void* before = script_heap_begin_entry(vm);
  SQArray* k = _array(keep);
  auto at = [&](size_t i) -> SQObjectPtr& { return k->_values[i]; };
  SQSharedState* ss = _ss(vm);
  // The tables themselves are put back only when the run replaced them; their contents are copied
  // below.
  if (type(vm->_roottable) != OT_TABLE || _table(vm->_roottable) != _table(at(0))) vm->_roottable = at(0);
  if (type(ss->_consts) != OT_TABLE || _table(ss->_consts) != _table(at(1))) ss->_consts = at(1);

  // Delegates changed by the run are let go first: set back one by one they
  // could meet a chain the run made and be refused as a cycle.
  for (const Record& r : records)
    if (r.kind == OT_TABLE) {
      SQTable* t = (SQTable*)r.object;
      SQTable* d = type(at(r.at)) == OT_TABLE ? _table(at(r.at)) : nullptr;
      // Delegates are cleared in this pass, before any slots are copied, and set again in the last
      // pass.
      if (t->_delegate != d) t->SetDelegate(nullptr);
    }

  for (const Record& r : records) {
    size_t i = r.at;
    switch (r.kind) {
      case OT_TABLE:
        ((SQTable*)r.object)->CopySlotsFrom(_table(at(i + 1)));
        break;
      case OT_ARRAY: {
        SQArray* copy = _array(at(i));
        // The array's slot 0 is its clone and slot 1 its capacity.
        put_back(((SQArray*)r.object)->_values, copy->_values.size(), (SQUnsignedInteger)_integer(at(i + 1)),
                 [&](SQUnsignedInteger j) { return copy->_values[j]; });
        break;
      }
      case OT_INSTANCE: {
        SQInstance* in = (SQInstance*)r.object;
        SQUnsignedInteger n = in->_class->_defaultvalues.size();
        // Instance values start right at the record's index, one per field.
        for (SQUnsignedInteger j = 0; j < n; j++) in->_values[j] = at(i + j);
        break;
      }
      case OT_CLASS: {
        SQClass* c = (SQClass*)r.object;
        c->_members->CopySlotsFrom(_table(at(i)));
        c->_attributes = at(i + 1);
        c->_constructoridx = _integer(at(i + 2));
        i += 3;
        for (SQClassMemberVec* vec : {&c->_defaultvalues, &c->_methods}) {
          SQUnsignedInteger n = (SQUnsignedInteger)_integer(at(i));
          SQUnsignedInteger cap = (SQUnsignedInteger)_integer(at(i + 1));
          size_t from = i + 2;
          auto member = [&](SQUnsignedInteger j) {
            SQClassMember m;
            m.val = at(from + 2 * j);
            m.attrs = at(from + 2 * j + 1);
            return m;
          };
          // Instances hold one value per field of their class: fields a run
          // added before it made instances (which locked the class) stay,
          // emptied and, with the members put back, nameless.
          if (vec == &c->_methods || !c->_locked || vec->size() == n) {
            put_back(*vec, n, cap, member);
          } else {
            for (SQUnsignedInteger j = 0; j < vec->size(); j++) {
              if (j < n) (*vec)[j] = member(j);
              else (*vec)[j].Null();
            }
          }
          // Moves past this vector's pairs to the next vector's size slot, or to the metamethods.
          i = from + 2 * n;
        }
        for (int m = 0; m < MT_LAST; m++) c->_metamethods[m] = at(i + m);
        break;
      }
      case OT_CLOSURE: {
        SQClosure* f = (SQClosure*)r.object;
        // The saved slot is a weak reference only when the closure had a root; otherwise the
        // current root stays.
        if (type(at(i)) == OT_WEAKREF && f->_root != _weakref(at(i))) f->SetRoot(_weakref(at(i)));
        break;
      }
      case OT_OUTER: {
        SQOuter* out = (SQOuter*)r.object;
        // A free variable whose frame runs again since the snapshot lives on the stack now and is
        // left alone.
        if (out->_valptr == &out->_value) out->_value = at(i);
        break;
      }
      default:
        break;
    }
  }

  for (const Record& r : records)
    if (r.kind == OT_TABLE && type(at(r.at)) == OT_TABLE) {
      SQTable* t = (SQTable*)r.object;
      // Set only after every table's slots are back, so the whole chain is as saved before any
      // link is checked.
      if (t->_delegate != _table(at(r.at))) t->SetDelegate(_table(at(r.at)));
    }
  script_heap_end_entry(before);
  // A snapshot restores once; the saved array is let go here.
  release();
}

void VMSnapshot::release()
{
  records.clear();
  // Frees the record storage too, which can be large after a big walk.
  records.shrink_to_fit();
  if (!vm) return;
  HSQUIRRELVM v = vm;
  // vm is cleared before the release, so a second release or restore does nothing.
  vm = nullptr;
  sq_release(v, &keep);
  sq_resetobject(&keep);
}
