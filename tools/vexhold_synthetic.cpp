// The program built for the synthetic game folder: the game's own routine table, accepting
// the synthetic application's digest (written by make_synthetic_game at build time) in
// place of the digest given at configure time.
//
// Test-only settings, read here and nowhere in the shipped program:
// - VH_TEST_LOCKSTEP=1 runs the game on a virtual clock, so that the same VH_INPUT gives
//   the same run bit for bit, as fast as the processor allows (tools/lockstep.h).
// - VH_TEST_TICK_HASHES=<file> writes a line "<tick count> <hash of the world>" after every
//   world tick.
// - VH_TEST_ITEM_STATE=<file> writes a line "<tick count> <screen item state>" after every
//   world tick: the viewed player's item flag, item on display and item asked for next, the
//   view's item graphic and item movie statuses and its item-shown byte, the slide offset,
//   the weapon kept while an item is open, the weapon in hand and the weapon wanted, and the
//   screen mode's size and high resolution. The slide and the screen's switches are not part
//   of the world, but the frames drawn move them.
// After every world tick the world's rules are checked (game/world/world_invariants.h): the
// first one broken ends the run with a fatal error naming the rule and the tick.
// - VH_TEST_SHOT_TIMES=<ms>,<ms>,... takes the screenshots (with VH_SHOT_DIR) at these times
//   of the presenter's clock, in place of one every VH_SHOT_MS: on the virtual clock, the
//   same moments of the same run every time.
// In the lockstep mode, each virtual second from the first in which a game was played is
// told on standard error as "world at <s> s: tick <t>, <status>" (tests/support/
// world_progress.h), by which a runner tells a world that stopped from one that the run's
// input paused or that waits in a dialog.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/actors/items.h"
#include "game/actors/players.h"
#include "game/actors/weapons.h"
#include "game/render/frame.h"
#include "game/render/screen.h"
#include "game/render/view.h"
#include "game/shell/input.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
#include "lockstep.h"
#include "platform/host_os.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "presentation/display.h"
#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/startup.h"
#include "synthetic_digest.h"
#include "toolbox/window.h"
#include "translation/program.h"

namespace {

std::FILE* g_tick_hashes = nullptr;
std::FILE* g_item_state = nullptr;

void write_item_state(int tick) {
  using namespace game;
  const uint32_t player = current_player.address() != 0 ? current_player.get() : 0;
  const uint32_t view = world_view.address() != 0 ? world_view.get() : 0;
  if (player == 0 || view == 0 || player_weapons.get() == 0) {
    std::fprintf(g_item_state, "%d none\n", tick);
  } else {
    const Ref<player_data> p{player};
    const Ref<view_data> v{view};
    const Ref<player_weapon_data> w = weapons_of(current_player_index.get());
    const Ref<screen_mode_data> mode = screen_mode_record();
    std::fprintf(g_item_state,
                 "%d flag %d item %d next %d graphic %d movie %d shown %d slide %d kept %d weapon %d %d mode %d %d\n",
                 tick, (p.get(player_data::flags) & kPlayerHasScreenItemOpen) != 0, p.get(player_data::screen_item),
                 p.get(player_data::next_screen_item), v.get(view_data::item_graphic_status),
                 v.get(view_data::item_movie_status), v.get(view_data::screen_item_shown), item_slide_offset.get(),
                 saved_current_weapon.get(), w.get(player_weapon_data::current_weapon),
                 w.get(player_weapon_data::desired_weapon), mode.get(screen_mode_data::size),
                 mode.get(screen_mode_data::high_resolution));
  }
  std::fflush(g_item_state);
}

// The world's rules after every tick; a rule a level breaks before its first tick (what its
// file says, not what the game did) is left out of that level's judging alone.
game::WorldRulesJudge g_world_judge;

void note_level_as_loaded() { std::fprintf(stderr, "%s", g_world_judge.note_level().c_str()); }

void after_tick() {
  const int tick = int(game::world().get(game::world_state_data::tick_count));
  if (g_tick_hashes) {
    std::fprintf(g_tick_hashes, "%d %016llx\n", tick, static_cast<unsigned long long>(game::world_hash()));
    std::fflush(g_tick_hashes);  // the run ends by exiting the process, without clean-up
  }
  if (g_item_state) write_item_state(tick);
  std::string detail;
  if (const char* rule = g_world_judge.after_tick(detail))
    fatal_error("world rule \"%s\" broken after tick %d: %s", rule, tick, detail.c_str());
}

// What the game is doing at a moment, from the world's side: playing (state 7, the keyboard
// controller on, the game's screen window in front), in a dialog (another window in front:
// an alert, a dialog, a file dialog), paused (state 7 with the controller off, which in play
// only the game menu's pause, save and quit commands do) or not playing (any other state:
// the menu, the picture screens, a level change, a game's end).
enum class Play { playing, in_dialog, paused, not_playing };
struct PlaySample {
  Play play = Play::playing;
  int state = 0;
};

PlaySample sample_play() {
  using namespace game;
  PlaySample s;
  s.state = game_state_record().get(game_state_data::state);
  const uint32_t front = wm_front_window();
  const uint32_t screen = screen_window.address() != 0 ? screen_window.get() : 0;
  if (front != 0 && front != screen) s.play = Play::in_dialog;
  else if (s.state != game_state_playing) s.play = Play::not_playing;
  else if (input_controller_active.address() == 0 || input_controller_active.get() == 0) s.play = Play::paused;
  return s;
}

bool g_game_seen = false;  // a sample found state 7: the seconds are told from then on
uint64_t g_second = 0;     // the second the samples are gathered for
PlaySample g_second_play;  // playing, or the last other sample of the second

// Each millisecond of the virtual clock: the sample joins its second's; once the clock is
// in a new second, the one before is told. A second is playing only when each of its samples
// was, so that a pause or a dialog between two seconds' lines is not missed.
void on_millisecond(uint64_t ms) {
  if (guest_base == nullptr) return;  // before the guest memory exists
  const PlaySample now = sample_play();
  if (!g_game_seen) {
    if (now.state != game::game_state_playing) return;
    g_game_seen = true;
    g_second = ms / 1000;
  }
  if (now.play != Play::playing) g_second_play = now;
  if (ms / 1000 == g_second) return;
  g_second = ms / 1000;
  const uint32_t world = game::world_state.address() != 0 ? game::world_state.get() : 0;
  const long tick = world != 0 ? long(game::world().get(game::world_state_data::tick_count)) : -1;
  char status[32] = "playing";
  if (g_second_play.play == Play::in_dialog) std::snprintf(status, sizeof status, "in a dialog");
  else if (g_second_play.play == Play::paused) std::snprintf(status, sizeof status, "paused");
  else if (g_second_play.play == Play::not_playing)
    std::snprintf(status, sizeof status, "not playing (state %d)", g_second_play.state);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "world at %llu s: tick %ld, %s\n",
                              static_cast<unsigned long long>(g_second), tick, status);
  if (n > 0) std::fwrite(line, 1, size_t(n), stderr);  // one write per line, as the clock's
  g_second_play = now;
}

// "500,1250,..." as milliseconds; false when an entry is not a number.
bool parse_shot_times(const char* text, std::vector<uint64_t>& out) {
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p || (*end != ',' && *end != '\0')) return false;
    out.push_back(v);
    p = *end ? end + 1 : end;
  }
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  use_application_digest(VH_SYNTHETIC_APPLICATION_DIGEST);
  lockstep::install_if_asked();
  lockstep::set_millisecond_observer(on_millisecond);
  if (const char* path = std::getenv("VH_TEST_TICK_HASHES"); path && *path) {
    g_tick_hashes = platform::open_host_file(platform::host_path(platform::env_utf8("VH_TEST_TICK_HASHES")), "w");
    if (!g_tick_hashes) {
      std::fprintf(stderr, "VH_TEST_TICK_HASHES: %s cannot be opened for writing\n", path);
      return 1;
    }
  }
  if (const char* path = std::getenv("VH_TEST_ITEM_STATE"); path && *path) {
    g_item_state = platform::open_host_file(platform::host_path(platform::env_utf8("VH_TEST_ITEM_STATE")), "w");
    if (!g_item_state) {
      std::fprintf(stderr, "VH_TEST_ITEM_STATE: %s cannot be opened for writing\n", path);
      return 1;
    }
  }
  game::set_level_observer(note_level_as_loaded);
  game::set_tick_observer(after_tick);
  if (const char* times = std::getenv("VH_TEST_SHOT_TIMES"); times && *times) {
    std::vector<uint64_t> list;
    if (!parse_shot_times(times, list)) {
      std::fprintf(stderr, "VH_TEST_SHOT_TIMES: \"%s\" is not a list of milliseconds separated by commas\n", times);
      return 1;
    }
    display_set_shot_times(std::move(list));
  }
  return program_main(argc, argv);
}
