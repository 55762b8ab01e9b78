#include "support/synthetic_files.h"

#include <array>
#include <string>

#include "support/images_file_writer.h"
#include "support/item_writer.h"
#include "support/map_builder.h"
#include "support/media_effect_writer.h"
#include "support/monster_writer.h"
#include "support/movie_writer.h"
#include "support/physics_file_writer.h"
#include "support/physics_writer.h"
#include "support/platform_writer.h"
#include "support/projectile_writer.h"
#include "support/scenery_writer.h"
#include "support/shapes_file_writer.h"
#include "support/sounds_file_writer.h"
#include "support/wad_writer.h"
#include "support/weapon_writer.h"

namespace synthetic {
namespace {

using wad_file::put_u16;
using wad_file::put_u32;
using wad_file::tag;

// The shapes file's collections (support/shapes_file_writer): 1 walls, 2 sprites, 4
// scenery, 5 items (3 is the main menu's). A shape descriptor: collection << 10 | shape.
constexpr uint16_t kWalls = 1, kSprites = 2, kScenery = 4, kItems = 5;
constexpr uint32_t shape(uint16_t collection, uint16_t index) { return uint32_t(collection) << 10 | index; }
// The walls collection's panorama (512 texels across the turn) and its grating (a texture
// whose texel 0 shows what lies behind it); transfer mode 9 draws a surface as the sky.
constexpr uint16_t kLandscapeShape = 2, kGratingShape = 3;
constexpr uint16_t kLandscapeMode = 9;

// Monster types: 0 is the players' own, 1 bites, 2 shoots, 3 and 4 shoot and lose heart
// (3 then vanishes to wake elsewhere, 4 rallies), 5 bites and bleeds frost. Item types: 0 a
// weapon, 1 its ammunition, 2 a powerup, 3 an access card, 4 an inventory item, 5 a ball, 6
// a second inventory item, 7 an inventory item that plays a movie on the screen, 8 a powerup
// of extravision, 9 the launcher (a weapon). Scenery: 0 a lamp, 1 a crate, 2 a swing door, 3
// a sliding door, 4 a ghost (drawn tinted, not solid), 5 a box (drawn as a solid of wall
// textures). Weapons: 0 the rifle, 1 the ball (in hand while the player carries it), 2 the
// launcher, 3 the inventory item's. Projectile types: 0 the shot, 1 the guided rocket, 2 the
// spore, 3 the frost shard, 4 the thrown ball.
constexpr int16_t kBiter = 1, kShooter = 2, kKeeper = 3, kRallier = 4, kFrostBiter = 5;
constexpr int16_t kWeaponItem = 0, kAmmunitionItem = 1, kPowerupItem = 2, kAccessItem = 3, kInventoryItem = 4,
                  kBallItem = 5, kChartItem = 6, kMovieItem = 7, kExtravisionItem = 8, kLauncherItem = 9;
constexpr int16_t kItemTypeCount = 10;
constexpr int16_t kShot = 0, kGuidedRocket = 1, kSpore = 2, kFrostShard = 3, kThrownBall = 4;
constexpr int16_t kRifle = 0, kBallWeapon = 1, kLauncher = 2, kInventoryWeapon = 3;
// Effect types: 0 the explosion, 1 a splash, 2 a delayed one, 3 a sound alone (below).
constexpr int16_t kSoundEffect = 3;
constexpr int16_t kLamp = 0, kCrate = 1, kSwingDoor = 2, kSlidingDoor = 3, kGhost = 4, kBox = 5;
// The scenery collection's tinted animation (the second; the first is the plain sprite).
constexpr uint16_t kGhostShape = 1;
constexpr int kSoundCount = 16;
// Control panel types (the sides' index into the panel definitions): 1 is an elevator's
// floor panel and 2 a level exit wherever the action key finds them.
// 5 is a tag switch that takes an ammunition item to be turned on.
constexpr int16_t kLightSwitch = 0, kElevatorPanel = 1, kExitPanel = 2, kPlatformSwitch = 3, kTagSwitch = 4,
                  kKeyedTagSwitch = 5;

wad_file::Entry entry(uint32_t t, std::vector<uint8_t> data) {
  wad_file::Entry e;
  e.tag = t;
  e.data = std::move(data);
  return e;
}

// A row-major grid of `columns` x `rows` squares of `size` units, clockwise with y down.
std::vector<map_builder::PolygonDef> rooms(int columns, int rows, int size = 1024) {
  std::vector<map_builder::PolygonDef> out;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      map_builder::PolygonDef p;
      int16_t x0 = int16_t(c * size), x1 = int16_t(x0 + size), y0 = int16_t(r * size), y1 = int16_t(y0 + size);
      p.vertices = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      p.floor_light = 0;
      p.ceiling_light = 0;
      out.push_back(p);
    }
  return out;
}

// The side of polygon `p` on its wall that has no neighbour, the `which`-th of them.
int16_t wall_side(const map_builder::Map& m, int16_t p, int which) {
  const map_builder::Polygon& poly = m.polygons[size_t(p)];
  for (size_t i = 0; i < poly.adjacent.size(); ++i)
    if (poly.adjacent[i] == -1 && which-- == 0) return poly.sides[i];
  return -1;
}

// The map's geometry with the synthetic game's textures and lights in place of the
// builder's markers: walls of collection 1 (shapes 0 and 1 by side), floors shape 0 and
// ceilings shape 1; the liquid's light on polygons that hold one.
struct Geometry {
  map_builder::Map map;
  void dress(int16_t media_light) {
    for (size_t s = 0; s < map.sides.size(); ++s) {
      put_u32(map.sids, s * 70 + 8, shape(kWalls, uint16_t(s % 2)));
      put_u32(map.sids, s * 70 + 16, shape(kWalls, 1));
    }
    for (size_t p = 0; p < map.polygons.size(); ++p) {
      put_u32(map.poly, p * 132 + 40, shape(kWalls, 0));
      put_u32(map.poly, p * 132 + 44, shape(kWalls, 1));
      if (map.defs[p].media != -1) put_u16(map.poly, p * 132 + 122, uint16_t(media_light));
    }
  }
  // Makes side `s` a control panel of `type` working `permutation`.
  void panel(int16_t s, int16_t type, int16_t permutation) {
    size_t at = size_t(s) * 70;
    put_u16(map.sids, at + 2, 0x0002);
    put_u16(map.sids, at + 44, uint16_t(type));
    put_u16(map.sids, at + 46, uint16_t(permutation));
  }
  // Sets polygon p's ambient (+126) and random (+128) sound images.
  void sound_images(int16_t p, int16_t ambient, int16_t random) {
    put_u16(map.poly, size_t(p) * 132 + 126, uint16_t(ambient));
    put_u16(map.poly, size_t(p) * 132 + 128, uint16_t(random));
  }
};

std::vector<uint8_t> map_info(int16_t environment, uint16_t mission_flags, const std::string& name, uint32_t entry_flags) {
  std::vector<uint8_t> d(88, 0);
  put_u16(d, 0, uint16_t(environment));
  put_u16(d, 2, 0);  // the walking physics model
  put_u16(d, 6, mission_flags);
  for (size_t i = 0; i < name.size() && i < 65; ++i) d[18 + i] = uint8_t(name[i]);
  put_u32(d, 84, entry_flags);
  return d;
}

// The placement block: initial counts of item and monster types (minimum 0, maximum the
// initial count, no random respawns).
std::vector<uint8_t> placements(const std::vector<std::pair<int16_t, int16_t>>& items,
                                const std::vector<std::pair<int16_t, int16_t>>& monsters) {
  std::vector<uint8_t> d(1536, 0);
  auto put = [&](size_t at, int16_t count) {
    put_u16(d, at + 2, uint16_t(count));
    put_u16(d, at + 6, uint16_t(count));
  };
  for (auto [type, count] : items) put(size_t(type) * 12, count);
  for (auto [type, count] : monsters) put(768 + size_t(type) * 12, count);
  return d;
}

platform_writer::LightingFunction steady(int32_t intensity) {
  platform_writer::LightingFunction f;
  f.kind = 0;
  f.period = 30;
  f.intensity = intensity;
  return f;
}

// Light 0: steady, on. Light 1: switched (tag 1), off at the start, flickering while on
// and fading smoothly between. Light 2: the liquid's, on, pulsing slowly.
std::vector<uint8_t> level_lights() {
  platform_writer::Light on;
  on.flags = 0x0001;
  on.states = {steady(0x10000), steady(0x10000), steady(0x10000), steady(0x4000), steady(0x4000), steady(0x4000)};

  platform_writer::Light switched;
  switched.type = 1;
  switched.tag = 1;
  platform_writer::LightingFunction flicker{3, 10, 4, 0xC000, 0x4000};
  platform_writer::LightingFunction fade{2, 45, 0, 0x10000, 0};
  platform_writer::LightingFunction dark{2, 45, 0, 0x2000, 0};
  switched.states = {fade, flicker, flicker, dark, steady(0x2000), steady(0x2000)};

  platform_writer::Light pulsing;
  pulsing.type = 2;
  pulsing.flags = 0x0001;
  pulsing.phase = 15;
  platform_writer::LightingFunction up{1, 60, 20, 0xC000, 0x2000};
  pulsing.states = {up, up, steady(0x8000), steady(0x4000), steady(0x4000), steady(0x4000)};
  return platform_writer::chunk({platform_writer::lite(on), platform_writer::lite(switched), platform_writer::lite(pulsing)});
}

std::vector<uint8_t> liquid(int16_t low, int16_t high, int16_t light) {
  media_effect_writer::Media m = media_effect_writer::liquid();
  m.type = 0;
  m.light_index = light;
  m.low = low;
  m.high = high;
  m.height = low;
  m.texture = int32_t(shape(kWalls, 1));
  return media_effect_writer::medi(m);
}

std::vector<uint8_t> ambient_image(int16_t sound, int16_t volume) {
  std::vector<uint8_t> d(16, 0);
  put_u16(d, 2, uint16_t(sound));
  put_u16(d, 4, uint16_t(volume));
  return d;
}

std::vector<uint8_t> random_image(int16_t sound) {
  std::vector<uint8_t> d(32, 0);
  put_u16(d, 2, uint16_t(sound));
  put_u16(d, 4, 128);     // volume
  put_u16(d, 6, 64);      // delta volume
  put_u16(d, 8, 90);      // period
  put_u16(d, 10, 60);     // delta period
  put_u16(d, 14, 511);    // delta direction
  put_u32(d, 16, 0x10000);
  put_u32(d, 20, 0x2000);
  return d;
}

// An elevator of two floors: the car polygon on each and its floor-number panel.
std::vector<uint8_t> elevator(std::array<int16_t, 2> polygons, std::array<int16_t, 2> panels,
                              std::array<int16_t, 2> levels) {
  std::vector<uint8_t> d(52, 0);
  for (int f = 0; f < 4; ++f) {
    put_u16(d, 0 + 2 * size_t(f), uint16_t(f < 2 ? polygons[size_t(f)] : -1));
    put_u16(d, 8 + 2 * size_t(f), uint16_t(-1));
    put_u16(d, 16 + 2 * size_t(f), uint16_t(f < 2 ? panels[size_t(f)] : -1));
    put_u16(d, 24 + 2 * size_t(f), uint16_t(f < 2 ? levels[size_t(f)] : -1));
  }
  put_u16(d, 32, 2);
  return d;
}

// An elevator of up to four floors: the car polygon on each (-1: a floor without a car), its
// floor-number panel and its level; the panel scrolls up to `floor_limit` + 1.
std::vector<uint8_t> elevator_floors(std::array<int16_t, 4> polygons, std::array<int16_t, 4> panels,
                                     std::array<int16_t, 4> levels, int16_t floor_limit) {
  std::vector<uint8_t> d(52, 0);
  for (size_t f = 0; f < 4; ++f) {
    put_u16(d, 0 + 2 * f, uint16_t(polygons[f]));
    put_u16(d, 8 + 2 * f, uint16_t(-1));
    put_u16(d, 16 + 2 * f, uint16_t(panels[f]));
    put_u16(d, 24 + 2 * f, uint16_t(levels[f]));
  }
  put_u16(d, 32, uint16_t(floor_limit));
  return d;
}

// The side of polygon `p` on the line whose midpoint is (x, y).
int16_t side_at(const map_builder::Map& m, int16_t p, int16_t x, int16_t y) {
  const map_builder::Polygon& poly = m.polygons[size_t(p)];
  for (size_t i = 0; i < poly.lines.size(); ++i) {
    const map_builder::Line& l = m.lines[size_t(poly.lines[i])];
    const map_builder::Endpoint& a = m.endpoints[size_t(l.endpoint0)];
    const map_builder::Endpoint& b = m.endpoints[size_t(l.endpoint1)];
    if ((a.x + b.x) / 2 == x && (a.y + b.y) / 2 == y) return poly.sides[i];
  }
  return -1;
}

// The line of polygon `p` whose midpoint is (x, y).
int16_t line_at(const map_builder::Map& m, int16_t p, int16_t x, int16_t y) {
  const map_builder::Polygon& poly = m.polygons[size_t(p)];
  for (int16_t line : poly.lines) {
    const map_builder::Line& l = m.lines[size_t(line)];
    const map_builder::Endpoint& a = m.endpoints[size_t(l.endpoint0)];
    const map_builder::Endpoint& b = m.endpoints[size_t(l.endpoint1)];
    if ((a.x + b.x) / 2 == x && (a.y + b.y) / 2 == y) return line;
  }
  return -1;
}

// The geometry chunks and, when `precalculated`, the ready-made map indexes with the level's
// sound sources (saved objects of type 5); without them the game works the indexes out as
// it loads the level, and the endpoints come as bare points ('PNTS': x and y only), whose
// other fields the game derives then too.
void geometry_chunks(map_file::Level& level, map_builder::Map& m, bool precalculated = true) {
  std::vector<std::pair<int16_t, map_builder::Vertex>> sources;
  for (size_t i = 0; i < level.objects.size(); ++i)
    if (level.objects[i].type == 5) sources.push_back({int16_t(i), {level.objects[i].x, level.objects[i].y}});
  if (precalculated) level.map_indexes = map_builder::build_map_indexes(m, sources);
  level.endpoints.clear();
  level.points.clear();
  for (size_t i = 0; i < m.endpoints.size(); ++i) {
    if (precalculated)
      level.endpoints.emplace_back(m.epnt.begin() + long(16 * i), m.epnt.begin() + long(16 * (i + 1)));
    else
      level.points.emplace_back(m.endpoints[i].x, m.endpoints[i].y);
  }
  level.extra.push_back(entry(tag("LINS"), m.lins));
  level.extra.push_back(entry(tag("SIDS"), m.sids));
  level.extra.push_back(entry(tag("POLY"), m.poly));
}

map_file::Level blank_level(const std::string& name, uint32_t entry_flags) {
  map_file::Level l;
  l.name = name;
  l.entry_flags = entry_flags;
  l.map_info = false;    // written below with real fields
  l.placements = false;  // likewise
  return l;
}

using Obj = map_file::SavedObject;

// A box of polygon corners (clockwise with y down).
map_builder::PolygonDef box(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t floor, int16_t ceiling) {
  map_builder::PolygonDef p;
  p.vertices = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  p.floor = floor;
  p.ceiling = ceiling;
  p.floor_light = 0;
  p.ceiling_light = 0;
  return p;
}

// The side of polygon `p` on the line it shares with polygon `q`.
int16_t side_towards(const map_builder::Map& m, int16_t p, int16_t q) {
  const map_builder::Polygon& poly = m.polygons[size_t(p)];
  for (size_t i = 0; i < poly.adjacent.size(); ++i)
    if (poly.adjacent[i] == q) return poly.sides[i];
  return -1;
}

// The first level is the one a played scenario walks through (the player is 204 units
// tall and reaches 1,024 units with the action key, height differences counting double), east along a corridor
// 1,024 wide (y 0 to 1,024) whose walls stop a player who holds a key too long:
//   0 start (x 0..1024)          1 a door, closed (1024..1280)   2 hall (1280..2304)
//   3 a lift at the hall's floor, its switch on the step up ahead (2304..3328)
//   4 upper hall, 256 up (a step too high to climb), an alarm that wakes the deaf biter (3328..4352), two
//     items, the first within reach from the lift at the top
//   5, 6 arena (4352..6400), the biter at its far end facing away
//   7 the exit to level 1 (6400..7424)
// and apart from it, not reachable (y 2048 to 3072): 8 a high hall, 9 a raised room with a
// liquid and the shooter, 10 a teleporter to 9, 11 a room with a light switch, 12 an
// elevator car to level 1.
std::vector<map_builder::PolygonDef> arrival_polygons() {
  std::vector<map_builder::PolygonDef> d = {
      box(0, 0, 1024, 1024, 0, 1024),       box(1024, 0, 1280, 1024, 0, 0),    box(1280, 0, 2304, 1024, 0, 1024),
      box(2304, 0, 3328, 1024, 0, 768),     box(3328, 0, 4352, 1024, 256, 1024),  box(4352, 0, 5376, 1024, 256, 1024),
      box(5376, 0, 6400, 1024, 256, 1024),  box(6400, 0, 7424, 1024, 256, 1024),
      box(0, 2048, 1024, 3072, 0, 2048),    box(1024, 2048, 2048, 3072, 256, 768), box(2048, 2048, 3072, 3072, 0, 1024),
      box(3072, 2048, 4096, 3072, 0, 1024), box(4096, 2048, 5120, 3072, 0, 1024)};
  // The platforms' polygons at their starting heights, so that their lines have sides
  // (walls that collide and show) where the heights differ: the door closed, its ceiling on
  // the floor; the lift down.
  d[1].type = 5;
  d[3].type = 5;
  d[4].type = 13;
  d[7].type = 18;
  d[7].permutation = 1;
  d[9].media = 0;
  d[9].floor_light = 2;
  d[10].type = 10;
  d[10].permutation = 9;
  d[11].ceiling_light = 1;
  d[12].type = 19;
  d[12].permutation = 0;
  return d;
}

map_file::Level arrival() {
  Geometry g{map_builder::build(arrival_polygons())};
  g.dress(2);
  g.panel(side_towards(g.map, 3, 4), kPlatformSwitch, 3);  // raises the lift
  g.panel(wall_side(g.map, 11, 0), kLightSwitch, 1);      // light 1
  int16_t car_panel = wall_side(g.map, 12, 0);
  g.panel(car_panel, kElevatorPanel, 0);
  g.sound_images(8, 0, -1);
  g.sound_images(9, -1, 0);

  map_file::Level l = blank_level("Arrival", 0x01 | 0x02);
  l.objects = {Obj{3, 0, 0, 0, 512, 512, 0, 0},
               Obj{3, 1, 256, 8, 300, 2700, 0, 0},
               Obj{0, kBiter, 0, 6, 6100, 512, 0, 0x0008},  // deaf: gunfire does not wake it
               Obj{0, kShooter, 128, 9, 1536, 2560, 0, 0},
               Obj{2, kAmmunitionItem, 0, 4, 3450, 512, 0, 0},
               Obj{2, kPowerupItem, 0, 4, 3750, 512, 0, 0},
               Obj{2, kWeaponItem, 0, 8, 800, 2300, 0, 0},
               Obj{1, kLamp, 0, 0, 150, 150, 0, 0},
               Obj{1, kSwingDoor, 128, 8, 512, 2900, 0, 0},
               Obj{1, kCrate, 0, 11, 3300, 2300, 0, 0},
               Obj{5, 1, 128, 11, 3584, 2560, 0, 0}};
  geometry_chunks(l, g.map);
  l.ambient_count = 0;
  l.note_count = 0;
  l.extra.push_back(entry(tag("LITE"), level_lights()));
  l.extra.push_back(entry(tag("Minf"), map_info(0, 0x0001, l.name, l.entry_flags)));
  l.extra.push_back(entry(tag("plac"), placements({{kAmmunitionItem, 1}, {kPowerupItem, 1}, {kWeaponItem, 1}},
                                                  {{kBiter, 1}, {kShooter, 1}})));
  l.extra.push_back(entry(tag("medi"), liquid(256, 400, 2)));
  l.extra.push_back(entry(tag("LVTR"), elevator({12, 0}, {car_panel, -1}, {0, 1})));
  l.extra.push_back(entry(tag("ambi"), ambient_image(0, 96)));
  l.extra.push_back(entry(tag("bonk"), random_image(1)));
  // The door: a ceiling that stands on the floor until the action key raises it, and stays
  // up. The lift: a floor that its switch raises from the hall's height to the upper hall's.
  platform_writer::MapPlatform door;
  door.speed = 64;
  door.bottom_level = 0;
  door.static_flags = 0x04000000 | 0x00002000 | 0x00000080 | 0x00000004 | 0x00000002;
  door.polygon = 1;
  platform_writer::MapPlatform lift;
  lift.speed = 32;
  lift.static_flags = 0x00000040 | 0x00000004;
  lift.polygon = 3;
  l.plat = {platform_writer::plat(door), platform_writer::plat(lift)};
  return l;
}

map_file::Level crossing() {
  // 0 the elevator car's other floor | 1 a corridor, low | 2 a pool | 3 exit to level 2
  std::vector<map_builder::PolygonDef> d = rooms(4, 1);
  d[0].type = 19;
  d[0].permutation = 0;
  d[1].floor = 128;
  d[1].ceiling = 640;
  d[2].media = 0;
  d[2].floor_light = 2;
  d[2].ceiling = 1536;
  d[3].type = 18;
  d[3].permutation = 2;
  Geometry g{map_builder::build(d)};
  g.dress(2);
  int16_t car_panel = wall_side(g.map, 0, 0);
  g.panel(car_panel, kElevatorPanel, 0);

  map_file::Level l = blank_level("Crossing", 0x01 | 0x02);
  // The player arrives facing the west wall, which stops a player still walking in from
  // the first level's exit.
  l.objects = {Obj{3, 0, 256, 0, 512, 512, 0, 0},
               // Facing away from the arrival: they sleep until something wakes them.
               Obj{0, kBiter, 0, 2, 2560, 512, 0, 0},
               Obj{0, kBiter, 0, 3, 3300, 300, 0, 0},
               Obj{2, kAccessItem, 0, 1, 1536, 512, 128, 0},
               Obj{2, kInventoryItem, 0, 2, 2300, 700, 0, 0},
               Obj{1, kSlidingDoor, 0, 1, 1100, 512, 0, 0}};
  geometry_chunks(l, g.map);
  l.extra.push_back(entry(tag("LITE"), level_lights()));
  l.extra.push_back(entry(tag("Minf"), map_info(1, 0x0001, l.name, l.entry_flags)));
  l.extra.push_back(entry(tag("plac"), placements({{kAccessItem, 1}, {kInventoryItem, 1}}, {{kBiter, 2}})));
  l.extra.push_back(entry(tag("medi"), liquid(0, 512, 2)));
  l.extra.push_back(entry(tag("LVTR"), elevator({6, 0}, {-1, car_panel}, {0, 1})));
  return l;
}

// The level that comes without its precalculated map indexes, and where the game ends.
map_file::Level depths() {
  // 0 start | 1 a teleporter back to 0
  // 2 (south of 0) the end of the game: a level exit to no level, which shows the epilogue
  std::vector<map_builder::PolygonDef> d = rooms(2, 1);
  d[0].ceiling = 1536;
  d[1].type = 10;
  d[1].permutation = 0;
  d.push_back(box(0, 1024, 1024, 2048, 0, 1024));
  d[2].type = 18;
  d[2].permutation = -2;
  Geometry g{map_builder::build(d)};
  g.dress(2);

  map_file::Level l = blank_level("Depths", 0x01);
  l.objects = {Obj{3, 0, 0, 0, 300, 512, 0, 0}, Obj{0, kShooter, 256, 0, 800, 800, 0, 0},
               Obj{2, kAmmunitionItem, 0, 0, 700, 200, 0, 0}};
  geometry_chunks(l, g.map, false);
  l.extra.push_back(entry(tag("LITE"), level_lights()));
  l.extra.push_back(entry(tag("Minf"), map_info(0, 0x0001, l.name, l.entry_flags)));
  l.extra.push_back(entry(tag("plac"), placements({{kAmmunitionItem, 1}}, {{kShooter, 1}})));
  return l;
}

// A level that holds what the others do not, for random play to meet: a grid of rooms of
// 512 units (a few steps each), 5 wide and 4 deep, each of another polygon type (their
// entry triggers, the floods' borders and goals, bouncing, slippery and access floors),
// with a liquid, a lift worked by two switch floors, a switch and a tag switch on the
// walls, an exit panel back to level 0, every item class, every monster and every scenery
// type; the sky above the bouncing room and a see-through grating between the slippery room
// and the hill.
//    0 start      1 avoided      2 light on     3 light off    4 lift on
//    5 lift off   6 flood border 7 path goal    8 alarm        9 items' trigger
//   10 visited   11 bouncing    12 access      13 sound       14 access reset
//   15 liquid    16 slippery    17 hill        18 the lift    19 teleporter to 0
//   20..24: types 1, 4, 15, 24 (the biters' spawning place) and 26 (texture movies, on none
// of its lines), which change nothing on entry (the liquid's room is of type 27, another).
map_file::Level proving_ground() {
  std::vector<map_builder::PolygonDef> d = rooms(5, 5, 512);
  const int16_t types[25] = {0,  2,  6, 8, 7, 9, 11, 12, 14, 16, 17, 20, 21,
                             22, 23, 27, 25, 3, 5, 10, 1, 4, 15, 24, 26};
  for (size_t i = 0; i < 25; ++i) d[i].type = types[i];
  d[23].permutation = kBiter;  // the monster type it spawns
  d[2].permutation = d[3].permutation = 1;   // the switched light
  d[4].permutation = d[5].permutation = 18;  // the lift's polygon
  d[12].permutation = 1;                     // the access level asked
  d[13].permutation = 3;                     // the sound played once
  d[15].media = 0;
  d[15].floor_light = 2;
  d[15].floor = -256;
  d[17].floor = 128;
  d[19].permutation = 0;
  d[11].ceiling_light = 1;
  Geometry g{map_builder::build(d)};
  g.dress(2);
  g.panel(wall_side(g.map, 2, 0), kLightSwitch, 1);
  g.panel(wall_side(g.map, 0, 0), kExitPanel, 0);
  g.panel(wall_side(g.map, 4, 0), kPlatformSwitch, 18);
  g.panel(wall_side(g.map, 9, 0), kTagSwitch, 1);
  g.sound_images(6, 0, -1);
  g.sound_images(7, -1, 0);
  // The sky: the bouncing room's ceiling is the landscape.
  put_u32(g.map.poly, 11 * 132 + 44, shape(kWalls, kLandscapeShape));
  put_u16(g.map.poly, 11 * 132 + 70, kLandscapeMode);
  // The grating: the slippery room's side of the step up to the hill shows a texture with
  // holes in the opening above the step.
  const int16_t grating = side_towards(g.map, 16, 17);
  put_u32(g.map.sids, size_t(grating) * 70 + 24, shape(kWalls, kGratingShape));
  put_u16(g.map.sids, size_t(grating) * 70 + 52, 0);

  map_file::Level l = blank_level("Proving Ground", 0x01);
  l.objects = {Obj{3, 0, 0, 0, 256, 256, 0, 0},
               Obj{0, kBiter, 256, 7, 1280, 768, 0, 0},
               Obj{0, kShooter, 384, 13, 1792, 1280, 0, 0},
               Obj{0, kBiter, 128, 16, 768, 1792, 0, 0},
               Obj{2, kWeaponItem, 0, 1, 650, 150, 0, 0},
               Obj{2, kAmmunitionItem, 0, 1, 850, 350, 0, 0},
               Obj{2, kPowerupItem, 0, 5, 256, 768, 0, 0},
               Obj{2, kAccessItem, 0, 10, 256, 1280, 0, 0},
               Obj{2, kInventoryItem, 0, 9, 2300, 768, 0, 0},
               Obj{2, kBallItem, 0, 8, 1792, 768, 0, 0},
               Obj{1, kLamp, 0, 6, 600, 650, 0, 0},
               Obj{1, kCrate, 0, 11, 768, 1280, 0, 0},
               Obj{1, kSwingDoor, 128, 14, 2300, 1280, 0, 0},
               Obj{1, kSlidingDoor, 0, 3, 1792, 150, 0, 0},
               Obj{5, 1, 128, 6, 768, 900, 0, 0},
               // Within reach of the start, the two items that open on the screen.
               Obj{2, kInventoryItem, 0, 0, 400, 256, 0, 0},
               Obj{2, kChartItem, 0, 0, 128, 384, 0, 0},
               // Ahead of the start, facing it: the two that lose heart when shot.
               Obj{0, kKeeper, 256, 1, 900, 200, 0, 0},
               Obj{0, kRallier, 256, 2, 1280, 300, 0, 0}};
  geometry_chunks(l, g.map);
  l.extra.push_back(entry(tag("LITE"), level_lights()));
  l.extra.push_back(entry(tag("Minf"), map_info(0, 0x0001, l.name, l.entry_flags)));
  l.extra.push_back(entry(tag("plac"), placements({{kWeaponItem, 1}, {kAmmunitionItem, 1}, {kPowerupItem, 1},
                                                  {kAccessItem, 1}, {kInventoryItem, 2}, {kBallItem, 1},
                                                  {kChartItem, 1}},
                                                 {{kBiter, 2}, {kShooter, 1}, {kKeeper, 1}, {kRallier, 1}})));
  l.extra.push_back(entry(tag("medi"), liquid(-256, 128, 2)));
  l.extra.push_back(entry(tag("ambi"), ambient_image(0, 96)));
  l.extra.push_back(entry(tag("bonk"), random_image(1)));
  // The lift: a floor that its switches (and the tag switch, tag 1) raise by 384 and lower.
  platform_writer::MapPlatform lift;
  lift.speed = 32;
  lift.delay = 30;
  lift.bottom_level = 0;
  lift.top_level = 384;
  lift.static_flags = 0x00000040 | 0x00000004;
  lift.polygon = 18;
  lift.tag = 1;
  l.plat = {platform_writer::plat(lift)};
  return l;
}

// A note of the overhead map ('NOTE', 72 bytes): its type, place, polygon and text.
std::vector<uint8_t> note(int16_t x, int16_t y, int16_t polygon, const std::string& text) {
  std::vector<uint8_t> d(72, 0);
  put_u16(d, 2, uint16_t(x));
  put_u16(d, 4, uint16_t(y));
  put_u16(d, 6, uint16_t(polygon));
  for (size_t i = 0; i < text.size() && i < 63; ++i) d[8 + i] = uint8_t(text[i]);
  return d;
}

// The level of machinery, for the runs that work it: rooms of 1,024 units.
//    0 the start, an elevator's car at its first floor (type 19): on its walls a tag switch
//      that takes an ammunition item (east, tag 2), a wall that plays a movie (north), a
//      level exit, which the level's mission keeps shut (west), and the car's floor panel
//      (south); the sky above it; its ceiling lit by light 3 (tag 2)
//    1 the car at the second floor, opening south onto
//    2 a hall that reveals the hidden items ahead (items' trigger); it and the rooms
//      beyond it lie under the sky
//    3 a room whose entry starts the texture movie of its east side, a grating over the
//      opening to the pool; a swing door
//    4 the pool, lower, with a clear liquid whose surface the floor shows through
//    5 the end room: a ghost (tinted), a box, the access card, the lens, the launcher and a
//      second level exit (south)
//    6 the car at the third floor, apart; the fourth floor has no car
//    7, 8 two platforms side by side: the tag switch works 7, which works its neighbour 8
//    9 a platform of the map without a description of its own (the defaults of type 1)
//   10 beyond the pool, a monster asleep that heads for the nearest goal when it wakes; a
//      second of its type is placed at random where the player cannot see it
//   11 east of the end room, a second pool, of the burning liquid, lower still
//   12 beyond it the range: two monsters asleep, blind and deaf, that bleed frost
// Both exits lead back into this level, which is then entered again as it was left.
map_file::Level machinery() {
  std::vector<map_builder::PolygonDef> d = {
      box(0, 0, 1024, 1024, 0, 1024),          box(0, 2048, 1024, 3072, 0, 1024),
      box(0, 3072, 1024, 4096, 0, 1024),       box(0, 4096, 1024, 5120, 0, 1024),
      box(1024, 4096, 2048, 5120, -512, 768),  box(0, 5120, 1024, 6144, 0, 1024),
      box(2048, 0, 3072, 1024, 0, 1024),       box(2048, 2048, 3072, 3072, 0, 1024),
      box(3072, 2048, 4096, 3072, 0, 1024),    box(6144, 2048, 7168, 3072, 0, 1024),
      box(2048, 4096, 3072, 5120, 0, 1024),    box(1024, 5120, 2048, 6144, -512, 1024),
      box(2048, 5120, 3072, 6144, 0, 1024)};
  for (int16_t car : {0, 1, 6}) {
    d[size_t(car)].type = 19;
    d[size_t(car)].permutation = 0;  // elevator 0
  }
  d[0].ceiling_light = 3;
  d[2].type = 16;
  d[3].type = 26;
  d[3].permutation = 0;
  d[4].media = 0;
  d[11].media = 1;
  d[7].type = d[8].type = d[9].type = 5;
  Geometry g{map_builder::build(d)};
  g.dress(2);
  // The sky over the start and over the rooms ahead of the second floor's car (seen from
  // afar: the player, 204 units tall, sees a ceiling 1,024 up only at a distance).
  for (size_t p : {0, 2, 3, 5}) {
    put_u32(g.map.poly, p * 132 + 44, shape(kWalls, kLandscapeShape));
    put_u16(g.map.poly, p * 132 + 70, kLandscapeMode);
  }
  g.panel(side_at(g.map, 0, 1024, 512), kKeyedTagSwitch, 2);
  constexpr int16_t kThisLevel = 4;
  g.panel(side_at(g.map, 0, 0, 512), kExitPanel, kThisLevel);
  g.panel(side_at(g.map, 5, 512, 6144), kExitPanel, kThisLevel);
  const int16_t panels[3] = {side_at(g.map, 0, 512, 1024), side_at(g.map, 1, 0, 2560), side_at(g.map, 6, 2048, 512)};
  for (int16_t panel : panels) g.panel(panel, kElevatorPanel, 0);
  // Movies in walls: the start's north wall (movie 1, by the action key) and the grating over
  // the pool (movie 2, when the room is entered).
  put_u16(g.map.lins, size_t(line_at(g.map, 0, 512, 0)) * 32 + 20, 1);
  put_u16(g.map.lins, size_t(line_at(g.map, 3, 1024, 4608)) * 32 + 20, 2);
  const int16_t grating = side_at(g.map, 3, 1024, 4608);
  put_u32(g.map.sids, size_t(grating) * 70 + 24, shape(kWalls, kGratingShape));
  put_u16(g.map.sids, size_t(grating) * 70 + 52, 0);

  map_file::Level l = blank_level("Machinery", 0x01);
  constexpr uint16_t kHidden = 0x0001, kBlindDeaf = 0x0004 | 0x0008, kHeadsForGoal = 0x2000;
  l.objects = {Obj{3, 0, 0, 0, 512, 512, 0, 0},
               Obj{2, kMovieItem, 0, 3, 512, 4400, 0, kHidden},
               Obj{2, kBallItem, 0, 3, 512, 4800, 0, kHidden},
               Obj{2, kAccessItem, 16, 5, 512, 5350, 0, 0},  // access level 1
               Obj{2, kExtravisionItem, 0, 5, 512, 5650, 0, 0},
               Obj{2, kLauncherItem, 0, 5, 560, 5950, 0, 0},
               Obj{1, kSwingDoor, 0, 3, 750, 4550, 0, 0},
               Obj{1, kGhost, 0, 5, 850, 5500, 0, 0},
               Obj{1, kBox, 0, 5, 850, 5800, 0, 0},
               Obj{0, kBiter, 256, 10, 2560, 4608, 0, kBlindDeaf | kHeadsForGoal},
               Obj{0, kFrostBiter, 256, 12, 2300, 5800, 0, kBlindDeaf},
               Obj{0, kFrostBiter, 256, 12, 2650, 5950, 0, kBlindDeaf}};
  geometry_chunks(l, g.map);
  platform_writer::Light keyed;
  keyed.flags = 0x0001;
  keyed.tag = 2;
  keyed.states = {steady(0x10000), steady(0x10000), steady(0x10000), steady(0x6000), steady(0x6000), steady(0x6000)};
  std::vector<uint8_t> lights = level_lights();
  std::vector<uint8_t> more = platform_writer::lite(keyed);
  lights.insert(lights.end(), more.begin(), more.end());
  l.extra.push_back(entry(tag("LITE"), lights));
  // The mission: no monster left alive (more than eight aliens fail it) and no item left.
  l.extra.push_back(entry(tag("Minf"), map_info(0, 0x0001 | 0x0004, l.name, l.entry_flags)));
  std::vector<uint8_t> placed = placements({{kMovieItem, 1}, {kBallItem, 1}, {kAccessItem, 1}, {kExtravisionItem, 1},
                                            {kLauncherItem, 1}},
                                           {{kBiter, 2}, {kFrostBiter, 2}});
  put_u16(placed, 768 + size_t(kBiter) * 12, 0x0001);  // the biters may go anywhere
  l.extra.push_back(entry(tag("plac"), placed));
  media_effect_writer::Media clear = media_effect_writer::liquid();
  clear.type = 1;
  clear.light_index = 0;
  clear.low = clear.high = clear.height = -256;
  clear.texture = int32_t(shape(kWalls, kGratingShape));
  media_effect_writer::Media burning = media_effect_writer::liquid();
  burning.type = 0;
  burning.light_index = 0;
  burning.low = burning.high = burning.height = -256;
  burning.texture = int32_t(shape(kWalls, 1));
  std::vector<uint8_t> liquids = media_effect_writer::medi(clear);
  std::vector<uint8_t> burning_bytes = media_effect_writer::medi(burning);
  liquids.insert(liquids.end(), burning_bytes.begin(), burning_bytes.end());
  l.extra.push_back(entry(tag("medi"), liquids));
  l.extra.push_back(entry(tag("LVTR"), elevator_floors({0, 1, 6, -1}, {panels[0], panels[1], panels[2], -1},
                                                       {4, 4, 4, 4}, 3)));
  std::vector<uint8_t> notes = note(300, 4500, 3, "Movie room");
  std::vector<uint8_t> second = note(1300, 4600, 4, "Pool");
  notes.insert(notes.end(), second.begin(), second.end());
  l.extra.push_back(entry(tag("NOTE"), notes));
  // Platform 7 (tag 2) rises when the tag switch is turned on and sets off its neighbour 8;
  // 9 has no description (its polygon's index then names type 1).
  platform_writer::MapPlatform first;
  first.speed = 32;
  first.delay = 30;
  first.bottom_level = 0;
  first.top_level = 512;
  first.static_flags = 0x00000040 | 0x00000004 | 0x00080000;
  first.polygon = 7;
  first.tag = 2;
  platform_writer::MapPlatform second_platform = first;
  second_platform.static_flags = 0x00000040 | 0x00000004;
  second_platform.polygon = 8;
  second_platform.tag = 0;
  l.plat = {platform_writer::plat(first), platform_writer::plat(second_platform)};
  return l;
}

// A level whose objects fill the world's table of map objects: the start, and a room apart
// (no way leads there) stacked with boxes, with four magazines among them. Every map object
// slot is taken once the player stands in the level: the first shot finds no free slot,
// and the game makes room by removing what it may (the magazines).
map_file::Level storeroom() {
  std::vector<map_builder::PolygonDef> d = {box(0, 0, 1024, 1024, 0, 1024), box(2048, 0, 3072, 1024, 0, 1024)};
  Geometry g{map_builder::build(d)};
  g.dress(2);
  map_file::Level l = blank_level("Storeroom", 0x01);
  l.objects = {Obj{3, 0, 0, 0, 512, 512, 0, 0}};
  constexpr int kMagazines = 4, kPlayerObjects = 2;  // the player's body and what rides on it
  constexpr int kBoxes = 384 - kMagazines - kPlayerObjects;
  for (int i = 0; i < kBoxes; ++i)
    l.objects.push_back(Obj{1, kBox, 0, 1, int16_t(2112 + (i % 20) * 47), int16_t(64 + (i / 20) * 47), 0, 0});
  for (int i = 0; i < kMagazines; ++i)
    l.objects.push_back(Obj{2, kAmmunitionItem, 0, 1, int16_t(2200 + 200 * i), 980, 0, 0});
  geometry_chunks(l, g.map);
  l.extra.push_back(entry(tag("LITE"), level_lights()));
  l.extra.push_back(entry(tag("Minf"), map_info(0, 0x0001, l.name, l.entry_flags)));
  l.extra.push_back(entry(tag("plac"), placements({{kAmmunitionItem, kMagazines}}, {})));
  return l;
}

// The physics model's general settings ('MIpx', 64 bytes): the special deaths' shapes,
// the item types and the ball among them, the ball's weapon and its projectile, and a
// player's first items: the weapon and its ammunition.
std::vector<uint8_t> model_information() {
  std::vector<uint8_t> d(64, 0);
  for (size_t i = 0; i < 6; ++i) put_u32(d, 4 * i, shape(kSprites, 0));
  put_u16(d, 24, uint16_t(kItemTypeCount));
  put_u16(d, 26, kBallItem);
  put_u16(d, 32, uint16_t(kBallWeapon));
  put_u16(d, 34, uint16_t(kThrownBall));
  std::array<int16_t, 10> initial{kWeaponItem, kAmmunitionItem, -1, -1, -1, -1, -1, -1, -1, -1};
  for (size_t i = 0; i < initial.size(); ++i) put_u16(d, 48 + 2 * i, uint16_t(initial[i]));
  return d;
}

monster_writer::Monster on_sprites(monster_writer::Monster m, int16_t first_sound) {
  m.collection = kSprites;
  m.hit_shapes = m.hard_dying_shape = m.soft_dying_shape = m.hard_dead_shapes = m.soft_dead_shapes = 0;
  m.flaming_dying_shape = m.flaming_dead_shape = m.type1_dying_shape = m.type1_dead_shape = -1;
  m.stationary_shape = m.moving_shape = 0;
  m.special_ability_shape = -1;
  m.melee.shape = m.ranged.shape = 0;
  for (int16_t& s : m.sounds) s = s == -1 ? -1 : int16_t(first_sound + (s & 3));
  m.morale_sounds = {-1, -1, -1};
  m.special_ability_sound = -1;
  for (int16_t& item : m.carried_items) item = -1;
  m.blood_projectile_type = m.death_projectile_type = -1;
  m.impact_effect = m.falling_effect = -1;
  // Attacks fire the first projectile type, from the height of the player's chest (the
  // player is 204 units tall).
  if (m.melee.type != -1) m.melee.type = 0;
  if (m.ranged.type != -1) m.ranged.type = 0;
  m.melee.muzzle_height = m.ranged.muzzle_height = 100;
  return m;
}

std::vector<uint8_t> monsters() {
  monster_writer::Monster player;  // the players' own monster type: never placed
  player.collection = kSprites;
  player.vitality = 100;
  player.radius = 64;
  player.height = 800;
  player.monster_class = 0x0001;  // the class the monsters' enemies masks name
  // The biter dies of one shot, and bites once a second and a half from as far as 2,000
  // units (it spits), the first time as soon as it is in range, so that it hits before it
  // comes close.
  monster_writer::Monster biter = monster_writer::melee_alien();
  biter.vitality = 20;
  biter.attack_frequency = 45;
  biter.melee.range = 2000;
  biter.flags |= 0x00200000;  // its first bite comes as soon as it is in range
  // The keeper and the rallier shoot, take several shots and lose heart when hurt: their
  // morale falls by much at every hit and is checked at once. The keeper's first failure
  // makes it vanish and wake elsewhere, healed (special ability 0); the rallier flees
  // (morale below 700), turns berserk (below 400) and, with its morale all gone, rallies
  // (special ability 1). They carry items that they drop when they die, bleed the effect of
  // their hits, and the rallier's death fires the guided rocket, which bursts into shots.
  monster_writer::Monster keeper = on_sprites(monster_writer::ranged_monster(), 8);
  keeper.vitality = 60;
  keeper.morale_check_period = 1;
  keeper.morale_thresholds = {100, 0, 0};
  keeper.morale_reactions = {3, 0, 0};
  keeper.morale_sounds = {9, -1, -1};
  keeper.morale_changes[1] = -1000;
  keeper.special_ability_kind = 0;
  keeper.special_ability_sound = 10;
  keeper.carried_items = {kAmmunitionItem, kPowerupItem, -1, -1, -1};
  // Neither shows being hit (no hit shape): the action a failed morale check starts is not
  // replaced by the being-hit action of the same hit, so the special ability runs.
  keeper.hit_shapes = -1;
  keeper.impact_effect = 1;
  monster_writer::Monster rallier = keeper;
  rallier.vitality = 100;
  rallier.morale_thresholds = {100, 400, 700};
  rallier.morale_reactions = {3, 2, 1};
  rallier.morale_sounds = {9, 10, 11};
  rallier.morale_changes[1] = -350;
  rallier.special_ability_kind = 1;
  rallier.carried_items = {kAccessItem, -1, -1, -1, -1};
  rallier.death_projectile_type = 1;
  rallier.impact_effect = 2;
  monster_writer::Monster frost_biter = on_sprites(biter, 4);
  frost_biter.blood_projectile_type = kFrostShard;
  // It bites through the rifle (weapon 0): volleys of the rifle's shots.
  frost_biter.melee.flags = 0x0001;
  frost_biter.melee.type = kRifle;
  return monster_writer::write_mnpx({on_sprites(player, 0), on_sprites(biter, 4),
                                     on_sprites(monster_writer::ranged_monster(), 8), keeper, rallier, frost_biter});
}

std::vector<uint8_t> items() {
  item_writer::Item chart = item_writer::inventory();
  chart.name = "STAR CHART";
  chart.maximum_count = 1;
  item_writer::Item movie = item_writer::inventory();
  movie.name = "TAPE";
  movie.kind = 4;
  item_writer::Item extravision = item_writer::powerup();
  extravision.name = "WIDE LENS";
  item_writer::Item launcher = item_writer::weapon();
  launcher.name = "LAUNCHER";
  std::vector<item_writer::Item> list = {item_writer::weapon(), item_writer::ammunition(), item_writer::powerup(),
                                         item_writer::access(), item_writer::inventory(),  item_writer::ball(),
                                         chart,                 movie,                     extravision,
                                         launcher};
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].shape = shape(kItems, uint16_t(i % 2));
    list[i].pickup_sound = int16_t(12 + i % 4);
  }
  // The powerup shields the player (invincibility) for a while: the writer's own powerup
  // gives infravision, whose view maps every colour into palette ranges that the synthetic
  // collections leave black, so the rest of the level would show a black view.
  list[2].powerup = 0x02;
  // The inventory items open on the screen (the action of return during play): their
  // pictures, the item collection's second shape and its first, slide up into the view.
  // With both held, the inventory keys choose the next while one is open.
  list[4].powerup = shape(kItems, 1);
  list[kChartItem].powerup = shape(kItems, 0);
  // The ball may lie on a level of a game for one player.
  list[kBallItem].invalid_environments = 0;
  // The tape shows item movie 0 (its display value counts from 1); the lens widens the view.
  list[kMovieItem].powerup = 1;
  list[kExtravisionItem].powerup = 0x08;
  return item_writer::write_itpx(list);
}

std::vector<uint8_t> scenery() {
  scenery_writer::Scenery ghost = scenery_writer::lamp();
  ghost.flags = scenery_writer::kAnimated;
  scenery_writer::Scenery box = scenery_writer::lamp();
  box.flags = scenery_writer::kSolid | scenery_writer::kFixedPanel;
  box.radius = 128;
  box.height = 256;
  std::vector<scenery_writer::Scenery> list = {scenery_writer::lamp(),         scenery_writer::crate(),
                                               scenery_writer::swing_door(),   scenery_writer::sliding_door(),
                                               ghost,                          box};
  for (scenery_writer::Scenery& s : list) {
    s.shape = shape(kScenery, &s == &list[kGhost] ? kGhostShape : 0);
    if (&s == &list[kBox]) s.shape = shape(kWalls, 0);  // its faces and top: a wall texture
    if (s.destroyed_shape != 0xFFFFFFFFu) s.destroyed_shape = shape(kScenery, 0);
    s.shrapnel_type = s.shrapnel_type == -1 ? -1 : 0;
    s.destroyed_effect = s.destroyed_effect == -1 ? -1 : 0;
    for (int16_t* sound : {&s.refused_sound, &s.opening_sound, &s.closing_sound})
      if (*sound != -1) *sound = int16_t(*sound % kSoundCount);
  }
  return scenery_writer::write_scpx(list);
}

std::vector<uint8_t> projectiles() {
  // The spore floats slowly and bursts on the first monster near it, or beside a projectile of
  // another type; it sends copies of itself at the monsters around its victim and goes when
  // it touches anything without bursting. The frost shard (the blood of monster type 5)
  // freezes: a liquid it falls on turns to ice; and it shows a monster's own impact effect.
  projectile_writer::Definition spore = projectile_writer::spawning_bolt();
  spore.flags = 0x00100000 | 0x00400000 | 0x00002000;
  spore.turn_rate = 0x0001 | 0x0004 | 0x0010;
  spore.maximum_range = 384;  // the radius it searches for a victim
  spore.radius = 32;
  spore.speed = 160;
  spore.damage_base = 8;
  spore.damage_random = 0;
  spore.secondary_count = 8;
  projectile_writer::Definition frost = projectile_writer::shot();
  frost.flags = 0x00020000;
  frost.damage_type = 2;
  frost.damage_base = 4;
  frost.damage_random = 0;
  frost.speed = 96;
  // The thrown ball drops the ball where it lands.
  projectile_writer::Definition thrown = projectile_writer::shot();
  thrown.flags = 0x00010000;
  thrown.speed = 96;
  thrown.damage_base = 0;
  thrown.damage_random = 0;
  std::vector<projectile_writer::Definition> list = {projectile_writer::shot(), projectile_writer::guided_rocket(), spore,
                                                     frost, thrown};
  for (projectile_writer::Definition& p : list) {
    p.collection = kSprites;
    p.shape = 0;
    // Shrapnel of the shot where a type asks for it (the guided rocket's three).
    p.secondary_type = p.secondary_count > 0 ? 0 : -1;
    p.detonation_effect = 0;
    p.contrail_effect = -1;
    p.media_projectile_type = -1;
    p.flyby_sound = p.rebound_sound = -1;
    p.stain_shape = shape(kScenery, 1);  // the scenery collection's decal
  }
  // The shot is broad: it hits what stands within 192 units of its path (the scripted
  // player's aim is only roughly straight ahead).
  list[kShot].radius = 192;
  // The guided rocket shows its victim's own impact effect; the spore's shards are frost, and
  // the frost only sounds where it lands.
  list[kGuidedRocket].flags |= 0x00020000;
  list[kFrostShard].detonation_effect = kSoundEffect;
  return projectile_writer::write_prpx(list);
}

std::vector<uint8_t> weapons() {
  // The launcher charges while the trigger is held (a second) and fires the spore when it is
  // let go; it needs no ammunition.
  weapon_writer::Weapon launcher = weapon_writer::launcher();
  launcher.weapon_class = 0;
  launcher.flags = 0;
  launcher.trigger.ammunition_type = -1;
  launcher.trigger.burst = 0;
  // The ball in hand: one throw, never reloaded; the player takes another weapon once it is
  // thrown, and putting it down gives the ball up.
  weapon_writer::Weapon ball = weapon_writer::rifle();
  ball.flags = 0;
  ball.trigger.rounds_per_magazine = 1;
  ball.trigger.ammunition_type = -1;
  ball.trigger.shell_casing_type = -1;
  ball.trigger.spread = 0;
  ball.trigger.burst = 0;
  std::vector<weapon_writer::Weapon> list = {weapon_writer::rifle(), ball, launcher, weapon_writer::fist()};
  list[kRifle].item_type = kWeaponItem;
  list[kBallWeapon].item_type = kBallItem;
  list[kLauncher].item_type = kLauncherItem;
  list[kInventoryWeapon].item_type = kInventoryItem;
  list[kRifle].trigger.ammunition_type = kAmmunitionItem;
  for (weapon_writer::Weapon& w : list) {
    // In hand the item collection's two shapes: idle and firing (no reloading shape).
    w.collection = kItems;
    w.idle_shape = 0;
    w.firing_shape = 1;
    w.reload_shape = -1;
    w.charging_shape = w.charged_shape = -1;
    // With the synthetic sounds.
    for (int16_t* sound : {&w.trigger.firing_sound, &w.trigger.empty_sound, &w.trigger.charging_sound,
                           &w.trigger.burst_end_sound, &w.trigger.reload_sound, &w.trigger.charged_sound})
      if (*sound != -1) *sound = int16_t(*sound % kSoundCount);
  }
  // The rifle fires the shot, the ball weapon throws the ball, the launcher fires the spore
  // and the inventory item's weapon the guided rocket.
  list[kRifle].trigger.projectile_type = kShot;
  list[kBallWeapon].trigger.projectile_type = kThrownBall;
  list[kLauncher].trigger.projectile_type = kSpore;
  list[kInventoryWeapon].trigger.projectile_type = kGuidedRocket;
  return weapon_writer::write_weapons(list);
}

std::vector<uint8_t> casings() {
  weapon_writer::ShellCasing c = weapon_writer::casing();
  c.collection = kSprites;
  c.shape = 0;  // the collection's one shape
  return weapon_writer::write_shell_casings({c});
}

std::vector<uint8_t> media_definitions() {
  media_effect_writer::MediaDefinition m = media_effect_writer::burning_liquid();
  m.collection = kWalls;
  m.shape = 1;
  // What the liquid's surface makes where something crosses it, by kind: the splash of
  // projectiles (0, 1) and of a body coming out (3); the delayed burst of a body going under
  // (2).
  m.detonation_effects = {1, 1, 2, 1};
  for (int16_t& s : m.sounds) s = s == -1 ? -1 : int16_t(s % kSoundCount);
  m.submerged_fade_effect = 1;  // the lasting tint under a burning liquid
  // Type 1: a clear liquid, its surface the grating (the floor below shows through its holes).
  media_effect_writer::MediaDefinition clear = m;
  clear.shape = kGratingShape;
  clear.transfer_mode = 0;
  clear.damage.type = -1;
  clear.submerged_fade_effect = -1;
  std::vector<uint8_t> out = media_effect_writer::mdpx(m);
  std::vector<uint8_t> more = media_effect_writer::mdpx(clear);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// Effects: 0 the explosion; 1 a splash that ends with its last frame, plays at a lower pitch
// and flashes static; 2 one that starts after a random delay of up to half a second with its
// own sound and flashes the colours toward their negative; 3 a sound alone (the first-frame
// sound of its shape), nothing shown.
std::vector<uint8_t> effects() {
  media_effect_writer::EffectDefinition e = media_effect_writer::explosion();
  e.collection = kSprites;
  e.shape = 0;
  e.delay_sound = -1;
  e.fade = -1;
  media_effect_writer::EffectDefinition splash = e;
  splash.flags = 0x0001;
  splash.sound_pitch = 0x8000;
  splash.fade = 8;  // static
  media_effect_writer::EffectDefinition delayed = e;
  delayed.delay = 15;
  delayed.delay_sound = 6;
  delayed.fade = 9;  // the colours toward their negative
  media_effect_writer::EffectDefinition sound = e;
  sound.flags = 0x0004;
  std::vector<uint8_t> out;
  for (const media_effect_writer::EffectDefinition& d : {e, splash, delayed, sound}) {
    std::vector<uint8_t> bytes = media_effect_writer::fxpx(d);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Control panels by type: 0 a light switch, 1 an elevator's floor panel, 2 a level exit,
// 3 a platform switch, 4 a tag switch, 5 a tag switch that takes an ammunition item.
std::vector<uint8_t> control_panels() {
  platform_writer::ControlPanel light;
  light.panel_class = 0;
  light.collection = kWalls;
  light.off_shape = 0;
  light.on_shape = 1;
  light.activating_sound = 2;
  light.deactivating_sound = 3;
  platform_writer::ControlPanel elevator = light;
  elevator.panel_class = 1;
  platform_writer::ControlPanel exit = light;
  exit.panel_class = 2;
  platform_writer::ControlPanel platform = light;
  platform.panel_class = 3;
  platform_writer::ControlPanel tagged = light;
  tagged.panel_class = 4;
  platform_writer::ControlPanel keyed = tagged;
  keyed.item_type = kAmmunitionItem;
  return platform_writer::chunk({platform_writer::cppx(light), platform_writer::cppx(elevator),
                                 platform_writer::cppx(exit), platform_writer::cppx(platform),
                                 platform_writer::cppx(tagged), platform_writer::cppx(keyed)});
}

// Environments (38 bytes): the collections a level of the code loads: its walls, and
// scenery.
std::vector<uint8_t> environments() {
  std::vector<uint8_t> d(2 * 38, 0);
  for (size_t e = 0; e < 2; ++e) {
    size_t at = e * 38;
    put_u16(d, at + 26, kWalls);
    put_u16(d, at + 28, kScenery);
    for (size_t k = 1; k < 5; ++k) put_u16(d, at + 28 + 2 * k, uint16_t(-1));
  }
  return d;
}

// Two behaviour curves (obstructed, then clear) per sound behaviour: quiet, normal, loud.
std::vector<uint8_t> sound_behaviours() {
  std::vector<uint8_t> d;
  for (int16_t range : {2048, 5120, 10240}) {
    for (int16_t v : {int16_t(128), int16_t(0), int16_t(0), int16_t(range / 2), int16_t(256), int16_t(0), int16_t(0),
                      range}) {
      d.push_back(uint8_t(uint16_t(v) >> 8));
      d.push_back(uint8_t(v));
    }
  }
  return d;
}

std::vector<uint8_t> sound_indexes(std::initializer_list<int16_t> list) {
  std::vector<uint8_t> d;
  for (int16_t v : list) {
    d.push_back(uint8_t(uint16_t(v) >> 8));
    d.push_back(uint8_t(v));
  }
  return d;
}

// Sixteen short sounds (a tone each, 1 to 3 permutations) with their definitions.
SoundsFileImage sounds_image() {
  std::vector<SoundsFileSound> list;
  for (int i = 0; i < kSoundCount; ++i) {
    SoundsFileSound s;
    int permutations = 1 + i % 3;
    for (int p = 0; p < permutations; ++p) {
      std::vector<uint8_t> samples(220);
      for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = uint8_t(128 + ((k * size_t(4 + i + p)) % 40 < 20 ? 40 : -40));
      s.permutations.push_back(std::move(samples));
    }
    s.behavior = int16_t(i % 3);
    s.chance = 0;
    list.push_back(std::move(s));
  }
  return make_sounds_file(list);
}

}  // namespace

std::vector<map_file::Level> synthetic_levels() {
  return {arrival(), crossing(), depths(), proving_ground(), machinery(), storeroom()};
}

std::vector<uint8_t> synthetic_map_file() {
  return map_file::build(synthetic_levels(), 1, true, kMapChecksum);
}

std::vector<PhysicsTable> synthetic_physics_tables() {
  std::vector<PhysicsTable> out;
  auto add = [&](const char (&t)[5], std::vector<uint8_t> data) { out.push_back({tag(t), std::move(data)}); };
  add("MIpx", model_information());
  add("MNpx", monsters());
  add("FXpx", effects());
  add("PRpx", projectiles());
  add("PXpx", physics_writer::write_pxpx({physics_writer::walking(), physics_writer::running()}));
  add("WPpx", weapons());
  add("CSpx", casings());
  add("ITpx", items());
  add("SCpx", scenery());
  add("EVpx", environments());
  add("MDpx", media_definitions());
  add("CPpx", control_panels());
  add("SNpx", sounds_image().definitions);
  add("SRpx", sound_indexes({5, 6}));
  add("SApx", sound_indexes({7, 8}));
  add("SBpx", sound_behaviours());
  return out;
}

std::vector<uint8_t> synthetic_physics_file() {
  wad_file::Wad wad;
  for (PhysicsTable& t : synthetic_physics_tables()) wad.entries.push_back(entry(t.tag, std::move(t.bytes)));
  wad_file::File f;
  f.version = 2;
  f.data_version = 0;
  f.file_name = "Physics";
  f.checksum = 0x53594E32;  // 'SYN2'
  f.wads.push_back(std::move(wad));
  return wad_file::build_file(f);
}

std::vector<uint8_t> synthetic_sounds_file() { return sounds_image().file; }

std::vector<ResourceEntry> synthetic_images_resources() {
  return images_writer::short_introduction_images(1000, 4);
}

// The scenario: the chapter picture of level 0 and the epilogue's picture, each with its sound.
std::vector<ResourceEntry> synthetic_scenario_resources() {
  return images_writer::scenario_file(
      {images_writer::two_colour_picture(1500, 640, 480, {0, 0xC000, 0}, {0, 0, 0}),
       images_writer::two_colour_picture(1599, 640, 480, {0xC000, 0xC000, 0}, {0, 0, 0x8000})},
      {1500, 1599});
}

// A short movie without sound: `frames` of two bands of colour, a quarter second each.
std::vector<uint8_t> small_movie(int width, int height, const std::vector<std::array<movie_writer::Rgb, 2>>& frames) {
  movie_writer::Movie m;
  m.width = width;
  m.height = height;
  for (const auto& f : frames) m.frames.push_back({{f[0], f[1]}});
  m.frame_seconds = 0.25;
  m.sound_rate = 0;
  return movie_writer::write_movie(m);
}

std::vector<GameFile> synthetic_game_files() {
  std::vector<GameFile> out;
  out.push_back({"Map", kMapType, synthetic_map_file(), true, synthetic_scenario_resources(), ""});
  out.push_back({"Physics", kPhysicsType, synthetic_physics_file(), false, {}, ""});
  out.push_back({"Shapes", kShapesType, shapes_writer::synthetic_shapes_file(), false, {}, ""});
  out.push_back({"Sounds", kSoundsType, synthetic_sounds_file(), false, {}, ""});
  out.push_back({"Images", kUnknownType, {}, true, synthetic_images_resources(), ""});
  // The movies the game names by number from its templates: item movie 0, which the tape
  // shows on the screen, and the wall movies 1 and 2 of the machinery level.
  using movie_writer::Rgb;
  out.push_back({"Item Movie 000.mov", kMovieType,
                 small_movie(64, 48, {{Rgb{200, 40, 40}, Rgb{40, 40, 200}}, {Rgb{40, 200, 40}, Rgb{200, 200, 40}},
                                      {Rgb{200, 40, 200}, Rgb{40, 200, 200}}, {Rgb{240, 240, 240}, Rgb{20, 20, 20}}}),
                 false, {}, ""});
  out.push_back({"Wall Movie 001.mov", kMovieType,
                 small_movie(32, 32, {{Rgb{250, 120, 0}, Rgb{0, 120, 250}}, {Rgb{0, 250, 120}, Rgb{120, 0, 250}}}), false,
                 {}, ""});
  out.push_back({"Wall Movie 002.mov", kMovieType,
                 small_movie(32, 32, {{Rgb{250, 250, 0}, Rgb{0, 0, 250}}, {Rgb{250, 0, 0}, Rgb{0, 250, 0}}}), false, {},
                 ""});
  out.push_back({kSecondMapName, kMapType, map_file::build(synthetic_levels(), 1, true, kSecondMapChecksum), true,
                 synthetic_scenario_resources(), kExtrasFolder});
  out.push_back({kSecondShapesName, kShapesType, shapes_writer::synthetic_shapes_file(), false, {}, kExtrasFolder});
  out.push_back({kSecondSoundsName, kSoundsType, synthetic_sounds_file(), false, {}, kExtrasFolder});
  // A patch wad of level 0 that changes nothing: its parent is the map file.
  wad_file::File patch;
  patch.file_name = kMapPatchName;
  patch.checksum = 0x53594E34;  // 'SYN4'
  patch.parent_checksum = kMapChecksum;
  patch.wads.push_back({});
  out.push_back({kMapPatchName, kPatchType, wad_file::build_file(patch), false, {}, kExtrasFolder});
  return out;
}

}  // namespace synthetic
