#pragma once
#include <cstddef>

#include "runtime/translated.h"

namespace fake_game {
// The synthetic application's routine table, in ascending address order.
const RoutineEntry* routines(size_t* count);
}  // namespace fake_game
