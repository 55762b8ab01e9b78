// A fingerprint of the world: the guest memory of the world's blocks (the world record,
// the map's geometry, objects, monsters, projectiles, effects, lights, liquids, platforms,
// the players and the world's random seed), leaving out what drawing a frame changes (the
// renderer's view-space vertices, the overhead map's seen bits) and what depends on when
// input arrived rather than on the ticks run (the action queues). Two runs whose worlds
// ticked alike give the same value after every tick, however many frames they drew.
#pragma once
#include <cstdint>

namespace game {

// The hash of the running game's world; 0 before the world's blocks exist.
uint64_t world_hash();

// A host observer of every world tick, called right after the tick is counted (tick_count
// already advanced), before the next begins. Test runs install one; none by default.
using TickObserver = void (*)();
void set_tick_observer(TickObserver observer);
extern TickObserver tick_observer;

// A host observer of each level as it is about to be played: called at the start of the
// first tick that runs after a level was read (a map's level, a saved game, a level
// received), before anything of that tick. Test runs install one; none by default.
void set_level_observer(TickObserver observer);
// The level loader counts every level it reads.
void note_level_read();
// update_world calls it at the start of every tick: the level observer, when a level was
// read since it was last called.
void observe_tick_start();

}  // namespace game
