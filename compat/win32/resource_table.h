// The executable's resources as the build step compiles them in (see
// cmake/PlenwickResources.cmake). A name or type is either text (upper case) or a small
// integer with null text, as MAKEINTRESOURCEW makes them.
#pragma once
#include <cstdint>

struct PlenwickResourceEntry {
  const wchar_t* name;
  uint32_t nameId;
  const wchar_t* type;
  uint32_t typeId;
  const unsigned char* data;
  uint32_t size;
};

struct PlenwickResourceList {
  const PlenwickResourceEntry* entries;
  uint32_t count;
};

// Defined by the generated table of the executable; a program built without one (a test,
// a tool) has no resources and every search fails.
extern "C" const PlenwickResourceList PlenwickResources __attribute__((weak));
