// Script text (the sound script, the world scripts, the sky script) through
// the compiler. Only compiled, never run here (fuzz_script_run runs scripts
// under a time budget). The compiler recurses as deep as the text nests, so
// it runs on a deep stack as in the game.
#include "fuzz/fuzzSupport.h"

#include "scripting/sqbind.h"

namespace
{
void compile_text(const uint8_t* data, size_t size)
{
  HSQUIRRELVM vm = fuzz_vm();
  sqbind::StackRestore restore(vm);
  compile_script_buffer(vm, size ? (const char*)data : "", SQInteger(size), "sound/sound.nut");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_on_deep_stack(compile_text, data, size);
  return 0;
}
