// The rows of the table of every function a script can reach
// (script_surface_test.cpp): one row a native, grouped as the scripts see
// them, and an instance for the methods of each bound class.
#pragma once

#include <map>
#include <string>
#include <vector>

// What a native's memory is: made in the VM's charged heap (or checked
// against its ceiling before it is made), or nothing that lasts past the call.
enum Memory
{
  CHARGED,
  SMALL,
};

struct Row
{
  const char* where;     // the VMs that reach it: w world, f effect, k sky, s sound
  const char* name;      // as reachable_natives names it
  Memory memory;
  const char* longWork;  // statements whose work the script makes long, or null when it is bounded
};

extern const std::vector<Row> k_rows;
// Class name -> a script expression that makes an instance; a class not
// named here is one of the plug-in's game objects, made at a point of the map
// (k_game_object_args).
extern const std::map<std::string, std::string> k_class_receivers;
extern const char* const k_game_object_args;
