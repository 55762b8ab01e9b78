// Synthetic values of the post-game graphs' constants of the game's data, as the graphs'
// tests and the synthetic game hold them: the bevel's light and shade factors (of interface
// colour 15, and of the light colour), the factor of the kills no player made, and the
// game length's rates (the world's 30 ticks a second; a game counts at least a minute).
#pragma once

namespace synthetic {

struct GraphConstants {
  double bevel_light_factor = 1.5;  // 0x6666 becomes 0x9999
  double bevel_shade_factor = 0.5;  // 0x9999 becomes 0x4CCC
  double kill_rest_factor = 0.0;    // black
  float ticks_per_second = 30.0f;
  double seconds_per_minute = 60.0;
  float minimum_game_minutes = 1.0f;
};

}  // namespace synthetic
