// BaseObject: the script value it holds and gives back when deleted,
// once-only destruction into the deletion queue, weak references that read
// null once the object is gone, and the base's script push.
#include "gameshell/baseObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class Counting : public BaseObject
{
public:
  int destroyed_calls = 0;
  void onDestroy() override { destroyed_calls++; }
};

// A fresh object holds no script value; once the plug-in gives it one, the
// object holds a reference to it until it is deleted, and gives it back then
// (in the VM that holds it), so a deleted object's script side can be freed.
TEST(BaseObject, DeletingAnObjectReleasesItsScriptValue)
{
  HSQUIRRELVM vm = open_script_vm(256);
  const struct
  {
    const char* what;
    bool given;
  } cases[] = {{"no script value", false}, {"a script table", true}};
  for (const auto& c : cases) {
    BaseObject* obj = new BaseObject();
    EXPECT_TRUE(obj->scriptObj.isNull()) << c.what;
    EXPECT_EQ(obj->scriptObj.vm, nullptr) << c.what;
    EXPECT_EQ(obj->serialId, 0u) << c.what;
    EXPECT_EQ(obj->flags, 0u) << c.what;
    sq_newtable(vm);
    HSQOBJECT table;
    sq_getstackobj(vm, -1, &table);
    sq_addref(vm, &table);  // the test's own reference
    if (c.given) obj->scriptObj = sqbind::SqObject::fromStack(vm, -1);
    sq_pop(vm, 1);
    EXPECT_EQ(sq_getrefcount(vm, &table), c.given ? 2u : 1u) << c.what;
    delete obj;
    EXPECT_EQ(sq_getrefcount(vm, &table), 1u) << c.what;
    sq_release(vm, &table);
  }
  close_script_vm(vm);
}

TEST(BaseObject, DestroyQueuesOnceAndCallsOnDestroyOnce)
{
  Counting* obj = new Counting();
  deleted_gameobjs.clear();
  obj->destroy();
  obj->destroy();
  ASSERT_EQ(deleted_gameobjs.num, 1);
  EXPECT_EQ(deleted_gameobjs[0], obj);
  EXPECT_EQ(obj->destroyed_calls, 1);
  EXPECT_EQ(obj->flags & 1u, 1u);
  deleted_gameobjs.clear();
  delete obj;
}

TEST(BaseObject, WeakReferencesReadNullAfterTheObjectIsDeleted)
{
  BaseObject* obj = new BaseObject();
  WeakPtr<BaseObject> a(obj), b(obj), c(obj);
  c.reset();
  delete obj;
  for (WeakPtr<BaseObject>* r : {&a, &b, &c}) {
    EXPECT_EQ(r->get(), nullptr);
    EXPECT_EQ(r->prev, nullptr);
    EXPECT_EQ(r->next, nullptr);
  }
}

TEST(BaseObject, TheBaseCannotBePushedToAScript)
{
  BaseObject obj;
  try {
    obj.push(nullptr);
    FAIL() << "no error";
  } catch (const sqbind::SquirrelError& e) {
    EXPECT_STREQ(e.desc, "Can't push BaseObject to script");
  }
}
}  // namespace
