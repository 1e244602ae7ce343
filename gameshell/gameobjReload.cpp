/*
 * Watches the plug-in's sources, runs their rebuild script as a child process and swaps in the
 * built library. The sources are recorded once at load and again when a build starts, so an edit
 * made while a build runs shows up as a change at the next poll. The running build is held in
 * file-local state: a non-negative rebuild_fd marks it, and each poll reads what has arrived
 * without waiting. reload_gameobj calls update_dll_rebuild first and swaps the library only when
 * no build is running.
 */
#include "gameshell/gameobjReload.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/debug.h"
#include "engine/fileIdentity.h"
#include "engine/paths.h"
#include "engine/timer.h"
#include "engine/visualLog.h"
#include "gameshell/gameobjHost.h"

// Handed to posix_spawn, so the script sees the game's environment, including the QM_PROGRAM_DIR
// set just before.
extern char** environ;

DynArray<GameobjDep> gameobj_deps;
// Joined to file names with no separator added, so it must end with one.
TempString<260> gameobj_source_dir;
TempString<260> gameobj_main_source;

namespace
{
// The running build: its process and the read end of its output.
pid_t rebuild_pid = -1;
// -1 when no build runs; the rebuild functions test this alone.
int rebuild_fd = -1;
int64_t rebuild_start_time = 0;
// Holds a line split across two reads until its newline arrives, e.g. "foo.cpp:12: err" waits for
// the rest.
std::string rebuild_partial;  // output after the last complete line

// ASCII letters, digits and underscore only.
bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Starts from an empty record, so every identity is taken afresh. Sorting makes the order
// independent of readdir, and the main source is skipped when met again in the folder because
// scan_dll_deps records each path once.
void record_sources()
{
  gameobj_deps.clear();
  scan_dll_deps(gameobj_main_source.c_str());
  // Every translation unit beside the main source, in name order.
  TempString<260> dir = make_full_path(gameobj_source_dir.c_str());
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      size_t n = strlen(e->d_name);
      // n > 4 leaves out a file named only ".cpp".
      if (n > 4 && strcmp(e->d_name + n - 4, ".cpp") == 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    TempString<260> p;
    p.printf("%s%s", gameobj_source_dir.c_str(), name.c_str());
    scan_dll_deps(p.c_str());
  }
}

// Flushes each line so the build's progress shows as it happens.
void output_line(const char* line)
{
  fputs(line, stdout);
  fputc('\n', stdout);
  fflush(stdout);
  if (is_error_word(line)) {
    append_error_message(line, int(strlen(line)));
    append_error_message("\n", 1);
  }
}

// Echoes the complete lines waiting in the build's output; at its end, the
// rest too. False at the end of the output.
bool drain_rebuild_output()
{
  char buf[4096];
  for (;;) {
    // The descriptor is non-blocking, so an idle build gives EAGAIN here instead of stalling the
    // game.
    ssize_t n = read(rebuild_fd, buf, sizeof(buf));
    if (n > 0) {
      rebuild_partial.append(buf, size_t(n));
      size_t nl;
      while ((nl = rebuild_partial.find('\n')) != std::string::npos) {
        std::string line = rebuild_partial.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Caps a line at 1023 characters before it is echoed or added to the error message.
        if (line.size() > 1023) line.resize(1023);
        output_line(line.c_str());
        rebuild_partial.erase(0, nl + 1);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of the output (or an error reading it).
    if (!rebuild_partial.empty()) {
      if (rebuild_partial.size() > 1023) rebuild_partial.resize(1023);
      output_line(rebuild_partial.c_str());
      rebuild_partial.clear();
    }
    return false;
  }
}

// Called only once drain_rebuild_output has reported the end of the output. The exit code stays -1
// when the script did not exit normally, and an echoed error line fails the build even when the
// exit code is 0.
void finish_rebuild()
{
  close(rebuild_fd);
  rebuild_fd = -1;
  int status = 0, code = -1;
  while (waitpid(rebuild_pid, &status, 0) < 0 && errno == EINTR) {
  }
  rebuild_pid = -1;
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  if (code == 0 && !has_error_message()) {
    debug("=== DLL rebuild done in %d ms", get_time_msec(get_ref_time() - rebuild_start_time));
  } else {
    static const char failed[] = "gameobj rebuild failed!!!";
    append_error_message(failed, int(sizeof(failed) - 1));
    debug("!!! failed to rebuild gameobj DLL (code %d)", code);
  }
}

// Starts the source folder's rebuild script in that folder, its standard
// output and error on one pipe. The program's folder is in QM_PROGRAM_DIR.
bool start_rebuild()
{
  TempString<260> dir = make_full_path(gameobj_source_dir.c_str());
  TempString<260> script;
  script.printf("%s%s", dir.c_str(), GAMEOBJ_REBUILD_SCRIPT);
  if (access(script.c_str(), R_OK) != 0) return false;
  int fds[2];
  // Close-on-exec keeps the read end out of the child; the copies dup2 makes on 1 and 2 do not
  // keep the flag, so the script writes only through those.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  setenv("QM_PROGRAM_DIR", app_path, 1);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  // Standard input is /dev/null, so the script cannot wait for terminal input.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  char sh[] = "/bin/sh";
  char* argv[] = {sh, const_cast<char*>(script.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, sh, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end must be closed, or read would never see the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  rebuild_pid = pid;
  rebuild_fd = fds[0];
  rebuild_partial.clear();
  return true;
}
}  // namespace

int find_dll_dep(const char* full_path)
{
  for (int i = 0; i < gameobj_deps.num; i++)
    if (strcasecmp(gameobj_deps[i].path.c_str(), full_path) == 0) return i;
  return -1;
}

// The file is recorded before its includes are scanned, so an include cycle stops at the second
// visit.
void scan_dll_deps(const char* path)
{
  TempString<260> full = make_full_path(path);
  if (find_dll_dep(full.c_str()) >= 0) return;
  FILE* f = fopen(full.c_str(), "rt");
  if (!f) return;
  GameobjDep dep;
  dep.path = full;
  dep.identity = open_file_identity(fileno(f));
  gameobj_deps.push_back(dep);

  // Includes are rooted at the folder above the plug-in's sources.
  char line[256];
  while (fgets(line, sizeof(line), f)) {
    // Only lines that start with exactly `#include "` count; angle-bracket and indented includes
    // are skipped.
    if (strncmp(line, "#include \"", 10) != 0) continue;
    const char* name = line + 10;
    const char* end = strchr(name, '"');
    if (!end || end == name) continue;
    TempString<260> inc;
    // E.g. source folder "gameobj/" and `#include "engine/vec4f.h"` give
    // "gameobj/../engine/vec4f.h".
    inc.printf("%s../%.*s", gameobj_source_dir.c_str(), int(end - name), name);
    scan_dll_deps(inc.c_str());
  }
  fclose(f);
}

bool dll_deps_changed()
{
  for (int i = 0; i < gameobj_deps.num; i++)
    if (file_identity(gameobj_deps[i].path.c_str()) != gameobj_deps[i].identity) return true;
  return false;
}

// "error" must have no word character before it and be followed by a non-word character, or by "s"
// and then a non-word character: "2 errors:" matches, "errorCount" and "my_error" do not.
bool is_error_word(const char* line)
{
  for (const char* p = line; *p; p++) {
    if (p > line && word_char(p[-1])) continue;
    if (strncasecmp(p, "error", 5) != 0) continue;
    char c = p[5];
    if (!word_char(c)) return true;
    if ((c == 's' || c == 'S') && !word_char(p[6])) return true;
  }
  return false;
}

bool gameobj_rebuild_running() { return rebuild_fd >= 0; }

// Returns false when no build is needed, and false on the poll that finishes a build, so the
// caller may swap at once. A spawn failure returns true for that poll only, because the sources
// were recorded again.
bool update_dll_rebuild()
{
  if (rebuild_fd >= 0) {
    if (drain_rebuild_output()) return true;
    finish_rebuild();
    return false;
  }
  if (!dll_deps_changed()) return false;
  record_sources();
  set_error_message(nullptr);
  debug("=== rebuilding gameobj DLL");
  rebuild_start_time = get_ref_time();
  if (!start_rebuild()) {
    debug("!!! Error starting DLL rebuild");
    return true;
  }
  // A build that is already done is finished at once.
  if (!drain_rebuild_output()) finish_rebuild();
  return true;
}

void load_gameobj(const char* source_dir, const char* main_source)
{
  unload_gameobj();
  gameobj_deps.clear();
  gameobj_deps = DynArray<GameobjDep>();
  gameobj_source_dir = source_dir ? source_dir : "";
  gameobj_main_source.printf("%s%s", gameobj_source_dir.c_str(), main_source ? main_source : "");
  load_gameobj_library(nullptr);
  record_sources();
}

// Force loads the current library again without renaming. A failed unlink or rename still loads
// whatever "gameobj.so" holds, and then returns false.
bool reload_gameobj(bool force)
{
  if (update_dll_rebuild()) return false;
  TempString<260> fresh = make_full_path(GAMEOBJ_NEW_LIBRARY_NAME);
  if (!file_identity(fresh.c_str()).present && !force) return false;
  // A swap changes only the code: the spell screen open before it is open
  // after it (its screen object is the old library's and goes with it).
  const bool spells_screen_was_open = spells_gui_screen != nullptr;
  unload_gameobj();
  bool ok = true;
  if (!force) {
    TempString<260> lib = make_full_path(GAMEOBJ_LIBRARY_NAME);
    if (unlink(lib.c_str()) != 0 && errno != ENOENT)
      ok = false;
    else if (rename(fresh.c_str(), lib.c_str()) != 0)
      ok = false;
  }
  load_gameobj_library(nullptr);
  // Reopened only when the new library has set its factory.
  if (spells_screen_was_open && spells_gui_screen_Class::createScreen) {
    spells_gui_screen = static_cast<spells_gui_screen_Class*>(spells_gui_screen_Class::createScreen());
    spells_ui_active = true;
    debug("spells: screen open again after the swap");
  }
  debug("gameobj reload %s", ok ? "ok" : "failed");
  return ok;
}

void free_gameobj()
{
  unload_gameobj();
  gameobj_deps.clear();
  gameobj_deps = DynArray<GameobjDep>();
}
