// What the render objects' tests share: trig tables, a few map objects, polygons,
// endpoints, liquids and scenery definitions in guest memory, the render object table with
// its sorted nodes and clipping windows, and a 640 by 480 view at the origin looking along
// +x (depth x, lateral y).
#pragma once
#include <cmath>
#include <vector>

#include "game/render/render_objects.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"
#include "support/game_fixture.h"

class RenderObjectTest : public GameTest {
 protected:
  template <class R>
  using Ref = game::Ref<R>;
  using RO = game::render_object;
  using CW = game::clipping_window;
  using SI = game::shape_information_data;
  using map_object = game::map_object;
  using polygon_data = game::polygon_data;

  static constexpr int kObjects = 16, kPolygons = 8, kEndpoints = 32, kNodes = 8;

  void SetUp() override {
    GameTest::SetUp();
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    for (int i = 0; i < 512; ++i) {
      double angle = 2.0 * M_PI * i / 512.0;
      game::store<int32_t>(sine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::sin(angle))));
      game::store<int32_t>(cosine + 4 * uint32_t(i), int32_t(std::lround(1024.0 * std::cos(angle))));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    objects = new_global(map_object::kSize * kObjects, 4);
    guest_write32(set_toc_slot(31044, 4), objects);
    polygons = new_global(polygon_data::kSize * kPolygons, 4);
    guest_write32(set_toc_slot(31132, 4), polygons);
    endpoints = new_global(16 * kEndpoints, 4);
    guest_write32(set_toc_slot(30968, 4), endpoints);
    medias = new_global(42 * 4, 4);
    guest_write32(set_toc_slot(31104, 4), medias);
    scenery = new_global(50 * 4, 4);
    guest_write32(set_toc_slot(30888, 4), scenery);
    game::store<int16_t>(set_toc_slot(30892, 2), int16_t(50 * 4 / game::scenery_definition::kSize));
    flags = new_global(2 * 64, 4);
    guest_write32(set_toc_slot(30768, 4), flags);
    for (int p = 0; p < kPolygons; ++p) {
      polygon(p).set(polygon_data::media_index, -1);
      polygon(p).set(polygon_data::first_object, -1);
      polygon(p).set(polygon_data::first_stain, -1);
    }

    table = new_global(RO::kSize * game::kMaximumRenderObjects, 4);
    set_toc_word(29216, table);
    set_toc_word(29220, table);
    set_toc_word(29212, 0);
    nodes = new_global(game::sorted_node::kSize * kNodes, 4);
    by_polygon = new_global(4 * kPolygons, 4);
    for (int p = 0; p < kPolygons; ++p) guest_write32(by_polygon + 4 * uint32_t(p), node(p));
    set_toc_word(29228, by_polygon);
    set_toc_word(29196, nodes);
    set_toc_word(29200, nodes);
    windows = new_global(CW::kSize * game::kMaximumClippingWindows, 4);
    set_toc_word(29172, windows);
    set_toc_word(29176, windows);
    set_toc_word(29168, 0);

    view = Ref<game::view_data>{new_global(game::view_data::kSize, 4)};
    using V = game::view_data;
    view.set(V::screen_width, 640);
    view.set(V::screen_height, 480);
    view.set(V::half_screen_width, 320);
    view.set(V::half_screen_height, 240);
    view.set(V::world_to_screen_x, 320);
    view.set(V::world_to_screen_y, 320);
    view.set(V::media_index, -1);
    // The world record, last so that the tables above keep their places, with the counts
    // of the polygon and endpoint tables installed here.
    const uint32_t world = new_global(game::world_state_data::kSize, 4);
    guest_write32(set_toc_slot(31136, 4), world);
    game::world().set(game::world_state_data::polygon_count, kPolygons);
    game::world().set(game::world_state_data::endpoint_count, kEndpoints);
  }

  uint32_t node(int i) const { return nodes + game::sorted_node::kSize * uint32_t(i); }
  Ref<polygon_data> polygon(int i) const { return Ref<polygon_data>{polygons}[i]; }
  Ref<map_object> object(int i) const { return Ref<map_object>{objects}[i]; }
  Ref<RO> render_object(int i) const { return Ref<RO>{table}[i]; }
  int32_t count() const { return game::render_object_count.get(); }

  // A map object at (x, y, z) in `poly`, of owner kind `kind` (5: an item, drawn as a sprite).
  Ref<map_object> put_object(int i, int x, int y, int z = 0, int poly = 0, uint16_t kind = 5, int owner = 0) {
    Ref<map_object> o = object(i);
    o.set(map_object::x, int16_t(x));
    o.set(map_object::y, int16_t(y));
    o.set(map_object::z, int16_t(z));
    o.set(map_object::polygon, int16_t(poly));
    o.set(map_object::flags, kind);
    o.set(map_object::owner_index, int16_t(owner));
    o.set(map_object::parasitic_object, -1);
    o.set(map_object::next_object, -1);
    return o;
  }
  // A scenery definition of type t.
  void put_scenery(int t, uint16_t scenery_flags, int height, uint32_t texture = 0x0401) {
    Ref<game::scenery_definition> d{scenery + 50 * uint32_t(t)};
    d.set(game::scenery_definition::flags, scenery_flags);
    d.set(game::scenery_definition::height, int16_t(height));
    d.set(game::scenery_definition::shape, texture);
  }
  // A liquid whose surface is at `height`.
  void put_media(int m, int height) { game::store<int16_t>(medias + 42 * uint32_t(m) + 18, int16_t(height)); }
  // A clipping window over x0..x1, y0..y1 whose edge vectors have first components lx, rx.
  uint32_t put_window(int i, int x0, int x1, int y0 = 0, int y1 = 480, int lx = 0, int rx = 0, uint32_t next = 0) {
    Ref<CW> w{windows + CW::kSize * uint32_t(i)};
    game::store<int16_t>(w.address + 0, int16_t(lx));
    game::store<int16_t>(w.address + 4, int16_t(rx));
    w.set(CW::x0, x0);
    w.set(CW::x1, x1);
    w.set(CW::y0, y0);
    w.set(CW::y1, y1);
    w.set(CW::next_window, next);
    return w.address;
  }
  // Uses the first n windows of the table as the ones sorted nodes made.
  void windows_in_use(int n) {
    set_toc_word(29176, windows + CW::kSize * uint32_t(n));
    set_toc_word(29168, uint32_t(n));
  }
  std::vector<uint32_t> chain_of_windows(uint32_t w) const {
    std::vector<uint32_t> out;
    for (; w != 0; w = Ref<CW>{w}.get(CW::next_window)) out.push_back(w);
    return out;
  }

  Ref<game::view_data> view{0};
  uint32_t objects = 0, polygons = 0, endpoints = 0, medias = 0, scenery = 0, flags = 0;
  uint32_t table = 0, nodes = 0, by_polygon = 0, windows = 0;
};
