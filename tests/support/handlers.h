// Calling a registered Toolbox handler directly, as a bound import would reach it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "runtime/guest_memory.h"
#include "runtime/registry.h"

namespace handlers {

// Runs the handler registered under `name` in a fresh context with r3 onwards set to
// `args`; answers r3. A name with no handler fails the test.
inline uint32_t run(const char* name, std::initializer_list<uint32_t> args = {}) {
  GuestContext ctx{};
  int reg = 3;
  for (uint32_t a : args) ctx.r[reg++] = a;
  auto it = handler_registry().find(name);
  if (it == handler_registry().end()) ADD_FAILURE() << "no handler " << name;
  else it->second(ctx);
  return ctx.r[3];
}

}  // namespace handlers
