/*
 * Runs the developer command server over a local AF_UNIX sequenced-packet socket. LocalServer owns
 * the listening descriptor, the client descriptor and the socket path. Its poll, called from the
 * tick hook, accepts one client, reads each waiting message whole and hands it to handleMessage.
 * DevServer decodes a message into a command name and a list of typed parameters, runs the command
 * through the param accessors, answers with one "k" or "e" text and frees the parameters after
 * every message. Bad encodings and missing or mistyped parameters throw InputStream::Exception,
 * which is answered with "eBad message format". poll, send and stop do nothing until start
 * succeeds.
 */
#include "gameshell/devServer.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/app.h"
#include "engine/debug.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "scripting/hmGenScript.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptServices.h"
#include "scripting/sqbind.h"
#include "scripting/worldNativesServices.h"

// Idle unless dev_server_start_hook starts it, since poll and stop return at once while not
// started.
DevServer dev_server;

void dev_server_start_hook()
{
  // An unset or empty variable leaves the server off; otherwise the value becomes the socket
  // file's name inside socket_folder().
  const char* name = getenv("QM_DEV_SERVER");
  if (!name || !*name) return;
  if (dev_server.start(name)) debug("DevServer: listening at %s", dev_server.path());
}
void dev_server_close_hook() { dev_server.stop(); }
void dev_server_tick_hook() { dev_server.poll(); }

// ------------------------------------------------------------- LocalServer --

LocalServer::~LocalServer() { stop(); }

// listenFd is −1 whenever the server is stopped or failed to start.
bool LocalServer::isStarted() { return listenFd >= 0; }

static const char* socket_folder()
{
  // Takes the first non-empty of XDG_RUNTIME_DIR and TMPDIR, else /tmp; for example,
  // XDG_RUNTIME_DIR unset and TMPDIR empty gives /tmp.
  const char* d = getenv("XDG_RUNTIME_DIR");
  if (!d || !*d) d = getenv("TMPDIR");
  if (!d || !*d) d = "/tmp";
  return d;
}

bool LocalServer::start(const char* name)
{
  if (isStarted()) {
    debug("LocalServer: server already started");
    return false;
  }
  sockaddr_un addr;
  memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  // snprintf returns the length it needed, so n at or above the buffer size means the path was cut
  // short.
  int n = snprintf(addr.sun_path, sizeof(addr.sun_path), "%s/%s", socket_folder(), name ? name : "");
  // An empty name would name the folder itself and a '/' would reach into another folder; both are
  // refused and logged with ENAMETOOLONG, the same as an over-long path.
  if (!name || !*name || strchr(name, '/') || n < 0 || n >= int(sizeof(addr.sun_path))) {
    debug("LocalServer: error %08X creating named pipe '%s'", unsigned(ENAMETOOLONG), name ? name : "");
    return false;
  }
  // SEQPACKET keeps each send as one message, which poll relies on to read requests whole. The
  // non-blocking flag keeps accept and recv from stalling the tick.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    debug("LocalServer: error %08X creating named pipe '%s'", unsigned(errno), name);
    return false;
  }
  int rc = bind(fd, (sockaddr*)&addr, sizeof(addr));
  if (rc != 0 && errno == EADDRINUSE) {
    // A socket file left by a game that ended without closing: take it over
    // only when nobody answers on it.
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct stat st;
    // The file is removed only if the probe exists, connect was refused and lstat shows an actual
    // socket, so a symlink or regular file is never unlinked.
    bool stale = probe >= 0 && connect(probe, (sockaddr*)&addr, sizeof(addr)) != 0 && errno == ECONNREFUSED &&
                 lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode);
    if (probe >= 0) close(probe);
    if (stale && unlink(addr.sun_path) == 0) rc = bind(fd, (sockaddr*)&addr, sizeof(addr));
    else errno = EADDRINUSE;
  }
  // Only one client is served at a time; up to the backlog, others wait in the queue until the
  // current one leaves.
  if (rc != 0 || listen(fd, 4) != 0) {
    debug("LocalServer: error %08X creating named pipe '%s'", unsigned(errno), name);
    close(fd);
    return false;
  }
  listenFd = fd;
  // The path is copied only on success, so path() is empty while stopped.
  memcpy(socketPath, addr.sun_path, sizeof(socketPath));
  return true;
}

void LocalServer::dropClient()
{
  if (clientFd >= 0) close(clientFd);
  clientFd = -1;
}

void LocalServer::stop()
{
  if (!isStarted()) return;
  dropClient();
  close(listenFd);
  listenFd = -1;
  // Removing the file frees the name, so a later start binds without needing the stale-file probe.
  unlink(socketPath);
  socketPath[0] = 0;
}

void LocalServer::send(const void* data, int size)
{
  // With no client connected the message is silently dropped.
  if (clientFd < 0) return;
  // A message goes out whole or not at all. The client may be slow to read:
  // wait for room up to the time-out, then give the message up.
  for (;;) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; MSG_DONTWAIT makes waiting go through
    // poll with a time-out instead.
    ssize_t w = ::send(clientFd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w == ssize_t(size)) return;
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p = {clientFd, POLLOUT, 0};
      // Waits at most 1000 ms for room per attempt; on time-out, errno becomes ETIMEDOUT for the
      // log.
      if (::poll(&p, 1, 1000) > 0) continue;
      errno = ETIMEDOUT;
    }
    // A short write on a message socket is logged as EIO. On any failure the message is lost but
    // the client stays connected.
    debug("LocalServer: pipe write error %08X", unsigned(w < 0 ? errno : EIO));
    return;
  }
}

void LocalServer::poll()
{
  if (!isStarted()) return;
  if (clientFd < 0) {
    // The accepted socket is made non-blocking too, so the reads below cannot stall the tick.
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      clientFd = fd;  // connected: its messages are read at the next poll
      return;
    }
    // These errors mean there is no client yet or one left during accept, so the next poll tries
    // again; any other error stops the whole server.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
    debug("LocalServer: connection error %08X, closing", unsigned(errno));
    stop();
    return;
  }
  DynArray<char> buffer;
  for (;;) {
    // The size of the next message without taking it.
    char peek;
    // MSG_TRUNC makes recv report the message's full length even though only one byte is peeked; a
    // 300-byte request gives n = 300.
    ssize_t n = recv(clientFd, &peek, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n == 0) {
      // Either an empty message or the end of the connection: only the
      // latter hangs up.
      pollfd p = {clientFd, POLLIN | POLLRDHUP, 0};
      // A zero time-out only samples the current state; POLLRDHUP or POLLHUP means the peer shut
      // its end.
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) {
        dropClient();  // the client has closed its end: make room for the next one
        return;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) debug("LocalServer: pipe read error %08X", unsigned(errno));
      return;
    }
    // A one-byte read removes the whole oversized packet from the socket; the client gets a format
    // error and the loop goes on to the next message.
    if (n > MAX_MESSAGE) {
      recv(clientFd, &peek, 1, MSG_DONTWAIT);  // discards the whole message
      debug("LocalServer: message of %d bytes refused", int(n));
      static const char reply[] = "eBad message format";
      send(reply, int(sizeof(reply) - 1));
      continue;
    }
    // The buffer is sized to the exact message and reused for each message of this poll.
    buffer.resize(int(n));
    ssize_t got = recv(clientFd, buffer.data, size_t(n), MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      debug("LocalServer: pipe read error %08X", unsigned(errno));
      return;
    }
    handleMessage(buffer.data, int(got));
    // Stops reading if handling the message left no client.
    if (clientFd < 0) return;
  }
}

// ---------------------------------------------------------- placing stage --

const char* dev_place_creature(HSQUIRRELVM vm, const char* cls, float x, float y, float z)
{
  // Static so the returned text outlives the call; the next error overwrites it.
  static char error[256];
  static const char* const kinds[] = {"LandMonster", "BirdMonster", "WyvernMonster"};
  bool known = false;
  // The class name is checked against these three before the VM is touched, so an unknown name
  // fails even without a world script.
  for (const char* k : kinds) known = known || strcmp(cls, k) == 0;
  if (!known) {
    snprintf(error, sizeof(error), "no creature class '%s'", cls);
    return error;
  }
  if (!vm) return "no world script";
  sqbind::StackRestore restore(vm);
  ScriptEntry entry(vm);
  // A refused entry returns its own error text before anything is pushed.
  if (entry.refused()) return entry.error();
  sq_pushroottable(vm);
  sq_pushstring(vm, cls, -1);
  // Looks the class up by name in the root table; when found, it stays on the stack as the callee.
  if (SQ_FAILED(sq_get(vm, -2))) {
    snprintf(error, sizeof(error), "the world script has no class '%s'", cls);
    return error;
  }
  // The root table is pushed as this, followed by x, y and z, which makes 4 parameters; SQFalse
  // discards any return value.
  sq_pushroottable(vm);
  sq_pushfloat(vm, x);
  sq_pushfloat(vm, y);
  sq_pushfloat(vm, z);
  // A stopped entry counts as a failure even when sq_call succeeds, and its text takes precedence
  // over the VM's last error.
  if (SQ_FAILED(sq_call(vm, 4, SQFalse, SQFalse)) || entry.stopped()) {
    const SQChar* text = nullptr;
    // sq_getlasterror pushes the VM's last error; if it is not a string, the fixed text is used
    // instead.
    sq_getlasterror(vm);
    if (entry.stopped()) text = entry.error();
    else if (SQ_FAILED(sq_getstring(vm, -1, &text))) text = "the class refused it";
    snprintf(error, sizeof(error), "%s", text);
    return error;
  }
  debug("DevServer: placed a %s at (%.2f %.2f %.2f)", cls, x, y, z);
  return nullptr;
}

// --------------------------------------------------------------- DevServer --

DevServer::~DevServer()
{
  freeParams();
  stop();
}

void DevServer::freeParams()
{
  // For non-string parameters, s is null from the memset in handleMessage, and free of null does
  // nothing.
  for (int i = 0; i < params.num; i++)
    free(params[i].s);
  params.clear();
}

static void read_short_string(InputStream& in, char* out)  // out: 256 bytes
{
  // The one-byte length caps a string at 255 bytes, so out[n] always fits in the 256-byte buffer.
  unsigned char n = in.readValue<unsigned char>();
  in.read(out, n);
  out[n] = 0;
}

[[noreturn]] static void bad_param(const char* fmt, const char* name)
{
  char text[256];
  snprintf(text, sizeof(text), fmt, name);
  // −1 marks an error that has no stream position.
  throw InputStream::Exception(text, -1);
}

// A linear search where the first match wins, so a parameter sent twice uses its first value; a
// missing name throws.
const DevParam& DevServer::param(const char* name)
{
  for (int i = 0; i < params.num; i++)
    if (strcmp(params[i].name, name) == 0) return params[i];
  bad_param("expected param '%s'", name);
}

int DevServer::intParam(const char* name)
{
  const DevParam& p = param(name);
  if (p.type != 'i') bad_param("expected int value for param '%s'", name);
  return p.i;
}

double DevServer::doubleParam(const char* name)
{
  const DevParam& p = param(name);
  // An int is accepted where a double is expected, so a tool may send 3 for 3.0; an int parameter
  // never takes a double.
  if (p.type == 'i') return p.i;
  if (p.type != 'd') bad_param("expected double value for param '%s'", name);
  return p.d;
}

const char* DevServer::stringParam(const char* name)
{
  const DevParam& p = param(name);
  if (p.type != 's') bad_param("expected string value for param '%s'", name);
  return p.s;
}

void DevServer::runCommand(const char* cmd)
{
  // Every command that neither fails nor sets its own reply answers "k".
  const char* reply = "k";
  if (strcmp(cmd, "setWorldPalColor") == 0) {
    int color = intParam("color");
    set_world_pal_color(stringParam("name"), unsigned(color));
  } else if (strcmp(cmd, "showWorldPal") == 0) {
    intParam("seed");
  } else if (strcmp(cmd, "startShowWorldPal") == 0) {
    // Switches to the developer mode and turns fog off.
    set_game_mode(dev_mode);
    use_fog = false;
  } else if (strcmp(cmd, "setCamera") == 0) {
    float x = float(doubleParam("x")), y = float(doubleParam("y")), z = float(doubleParam("z"));
    // Setting both positions makes the camera jump with no blended slide from its old place.
    set_camera_pos(make4f(x, y, z, 1.f));
    // Angles arrive in degrees and the factor is π/180; for example, ha = 90 gives a heading of
    // 1.5708.
    camera_heading = float(doubleParam("ha") * 0.017453292519943295);
    camera_pitch = float(doubleParam("va") * 0.017453292519943295);
  } else if (strcmp(cmd, "setSunDir") == 0) {
    float x = float(doubleParam("x")), y = float(doubleParam("y")), z = float(doubleParam("z"));
    set_sun_direction(make4f(x, y, z, 0.f), true);
  } else if (strcmp(cmd, "forceDevMap") == 0) {
    force_dev_map = intParam("show") != 0;
  } else if (strcmp(cmd, "placeCreature") == 0) {
    const char* cls = stringParam("class");
    float x = float(doubleParam("x")), y = float(doubleParam("y")), z = float(doubleParam("z"));
    // 260 bytes hold the leading 'e', up to 255 characters of error text and the terminator.
    static char failed[260];
    // Outside play mode the answer is "enot in play" and the script is never entered.
    const char* error = cur_game_mode != play_mode ? "not in play" : dev_place_creature(get_world_script_vm(), cls, x, y, z);
    if (error) {
      snprintf(failed, sizeof(failed), "e%s", error);
      reply = failed;
    }
  } else if (strcmp(cmd, "checkServer") == 0) {
    reply = "k0.22";
  } else if (strcmp(cmd, "setWindowPos") == 0) {
    int left = intParam("left"), top = intParam("top"), width = intParam("width"), height = intParam("height");
    set_fullscreen(false);
    set_window_pos(left, top, width, height);
  } else {
    // Any other name answers with an error and changes nothing.
    reply = "eUnknown command";
  }
  // Sent without the terminator; the message boundary gives the reply's length.
  send(reply, int(strlen(reply)));
}

void DevServer::handleMessage(const char* data, int size)
{
  try {
    MemoryInputStream in(data, size);
    char cmd[256];
    read_short_string(in, cmd);
    // Parameter records are read until the stream position reaches the message size.
    while (in.tell() < size) {
      DevParam p;
      // Zeroing leaves s null for int and double parameters, which freeParams relies on.
      memset(&p, 0, sizeof(p));
      read_short_string(in, p.name);
      p.type = in.readValue<char>();
      if (p.type == 'i') p.i = in.readValue<int>();
      else if (p.type == 'd') p.d = in.readValue<double>();
      else if (p.type == 's') {
        char text[256];
        read_short_string(in, text);
        p.s = strdup(text);
      } else {
        char msg[64];
        snprintf(msg, sizeof(msg), "unknown value type '%c'", p.type);
        throw InputStream::Exception(msg, in.tell());
      }
      // Each parameter is pushed as soon as it is read, so strings already copied are still freed
      // below when a later record throws.
      params.push_back(p);
    }
    debug("DevServer: command <%s>", cmd);
    for (int i = 0; i < params.num; i++) {
      const DevParam& p = params[i];
      debug_("  %s = ", p.name);
      if (p.type == 'i') debug("int %d", p.i);
      else if (p.type == 'd') debug("double %g", p.d);
      else debug("str \"%s\"", p.s);
    }
    runCommand(cmd);
  } catch (const InputStream::Exception& e) {
    debug("DevServer: %s", e.message);
    static const char reply[] = "eBad message format";
    send(reply, int(sizeof(reply) - 1));
  }
  // Runs after both success and failure, so no parameter carries over into the next message.
  freeParams();
}
