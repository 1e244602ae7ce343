// The developer command server: a local socket through which a developer
// tool drives a running game. One client at a time sends request messages
// (a command name and typed, named parameters); each is answered with one
// short text message whose first character is "k" (done) or "e" (error).
//
// LocalServer is the transport: an AF_UNIX SOCK_SEQPACKET socket (message
// boundaries kept) at "$XDG_RUNTIME_DIR/<name>" (else the temporary folder),
// non-blocking, polled from the tick. DevServer decodes the requests and runs
// the commands. Request format, little-endian, the message is the frame:
//   short string command name, then parameter records up to the end:
//   short string name, type byte 'i' (i32) | 'd' (f64) | 's' (short string).
// A short string is a u8 length and that many bytes.
//
// The game starts the server only when the environment names it:
// QM_DEV_SERVER=<name> (no '/'), for tools and the end-to-end tests, which
// use it to set their stage: "placeCreature" (string "class": LandMonster,
// BirdMonster or WyvernMonster; doubles "x", "y", "z") puts a new creature
// of that class into the world in play, as the world script would, and logs
// "DevServer: placed a <class> at (x y z)". Without the variable nothing
// listens. Main thread only.
#pragma once

#include "engine/dynArray.h"
#include "engine/streams.h"

#include <squirrel.h>

class LocalServer
{
public:
  LocalServer() = default;
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  virtual ~LocalServer();

  // Creates the listening socket; false (with a log line) when already
  // started or when the socket cannot be made.
  virtual bool start(const char* name);
  virtual void stop();
  virtual bool isStarted();
  // One whole request message.
  virtual void handleMessage(const char* data, int size) = 0;
  // Writes one message to the connected client.
  virtual void send(const void* data, int size);
  // Accepts a client, reads every waiting message and dispatches it. Never
  // blocks.
  virtual void poll();

  // The socket's path while started (for clients and tests).
  const char* path() const { return socketPath; }

  // Messages above this size are refused with "eBad message format".
  static const int MAX_MESSAGE = 64 * 1024;

protected:
  int listenFd = -1;
  int clientFd = -1;
  char socketPath[108] = {};

  void dropClient();
};

struct DevParam
{
  char name[256];
  char type;  // 'i', 'd' or 's'
  int i;
  double d;
  char* s;  // owned, for 's'
};

class DevServer : public LocalServer
{
public:
  ~DevServer() override;
  void handleMessage(const char* data, int size) override;

private:
  DynArray<DevParam> params;

  void freeParams();
  const DevParam& param(const char* name);
  int intParam(const char* name);
  double doubleParam(const char* name);
  const char* stringParam(const char* name);
  void runCommand(const char* name);
};

// The one server of the program: constructed before start-up, started only
// when QM_DEV_SERVER names it.
extern DevServer dev_server;

// A new creature of class cls (LandMonster, BirdMonster or WyvernMonster) at
// (x, y, z), made through that class of the script VM vm as a world script
// makes one. Null when placed, else the error text (valid until the next
// call).
const char* dev_place_creature(HSQUIRRELVM vm, const char* cls, float x, float y, float z);

// The game shell's hooks: after start-up (starts the server when
// QM_DEV_SERVER names it, and logs "DevServer: listening at <path>"), first
// at shut-down (stops it), first in every tick (polls it).
void dev_server_start_hook();
void dev_server_close_hook();
void dev_server_tick_hook();
