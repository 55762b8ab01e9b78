// What the 3D view's tests share: a map in guest memory (MapTest), the trig tables, the
// liquids and automap bits, the projection's constants, the render tables, and one world
// view record with a 640 by 480 screen; a frame of the view's set-up runs as render_view
// begins one (view update, flags cleared, tree, sort).
#pragma once
#include <cmath>
#include <cstring>
#include <vector>

#include "game/render/view.h"
#include "support/map_fixture.h"
#include "support/view_constants.h"

class ViewTest : public MapTest {
 protected:
  template <class R>
  using Ref = game::Ref<R>;
  using view_data = game::view_data;
  using render_node = game::render_node;
  using sorted_node = game::sorted_node;
  using clipping_window = game::clipping_window;
  using line_clip = game::line_clip;
  using endpoint_clip = game::endpoint_clip;

  void SetUp() override {
    MapTest::SetUp();
    place_view_constants();
    uint32_t sine = new_global(512 * 4), cosine = new_global(512 * 4);
    for (int i = 0; i < 512; ++i) {
      double angle = 2.0 * M_PI * i / 512.0;
      guest_write32(sine + 4 * i, uint32_t(int32_t(std::lround(1024.0 * std::sin(angle)))));
      guest_write32(cosine + 4 * i, uint32_t(int32_t(std::lround(1024.0 * std::cos(angle)))));
    }
    guest_write32(set_toc_slot(30800, 4), sine);
    guest_write32(set_toc_slot(30812, 4), cosine);
    media_array = new_global(16 * 42);
    guest_write32(set_toc_slot(31104, 4), media_array);
    polygon_bits = new_global(1024);
    line_bits = new_global(1024);
    guest_write32(set_toc_slot(30976, 4), polygon_bits);
    guest_write32(set_toc_slot(30972, 4), line_bits);
    set_toc_slot(30768, 4);  // render_flags' variable
    view = Ref<view_data>{new_global(view_data::kSize, 4)};
    view.set(view_data::screen_width, 640);
    view.set(view_data::screen_height, 480);
    view.set(view_data::double_screen_height, 960);
    view.set(view_data::field_of_view, 80);
    view.set(view_data::horizontal_scale, 1);
    view.set(view_data::vertical_scale, 1);
    view.set(view_data::media_index, -1);
  }

  void allocate() { call(game::allocate_render_memory); }
  void initialize() { call(game::initialize_view_data, {view.address}); }
  void update() { call(game::update_view_data, {view.address}); }

  // The viewer's place and direction.
  void place(int16_t x, int16_t y, int16_t z, int32_t polygon, int16_t yaw = 0, int16_t pitch = 0) {
    view.set(view_data::origin_x, x);
    view.set(view_data::origin_y, y);
    view.set(view_data::origin_z, z);
    view.set(view_data::origin_polygon_index, polygon);
    view.set(view_data::yaw, yaw);
    view.set(view_data::pitch, pitch);
  }

  // A map, the tables and the projection, ready for frames.
  void start(const std::vector<map_builder::PolygonDef>& polygons) {
    load_map(map_builder::build(polygons));
    allocate();
    initialize();
  }

  // The view's set-up for one frame, as render_view begins it.
  void frame() {
    update();
    std::memset(guest_ptr(game::render_flags.get()), 0, game::kRenderFlagsCount * 2);
    call(game::build_render_tree, {view.address});
    call(game::sort_render_tree, {view.address});
  }

  Ref<render_node> node(int i) const { return Ref<render_node>{game::render_nodes.get()}[i]; }
  int node_count() const {
    return int((game::next_render_node.get() - game::render_nodes.get()) / render_node::kSize);
  }
  Ref<sorted_node> sorted(int i) const { return Ref<sorted_node>{game::sorted_nodes.get()}[i]; }
  int sorted_count() const { return game::sorted_node_count.get(); }
  std::vector<int32_t> sorted_polygons() const {
    std::vector<int32_t> out;
    for (int i = 0; i < sorted_count(); ++i) out.push_back(sorted(i).get(sorted_node::polygon_index));
    return out;
  }
  std::vector<Ref<clipping_window>> windows_of(Ref<sorted_node> s) const {
    std::vector<Ref<clipping_window>> out;
    for (uint32_t w = s.get(sorted_node::clipping_windows); w != 0;
         w = Ref<clipping_window>{w}.get(clipping_window::next_window))
      out.push_back(Ref<clipping_window>{w});
    return out;
  }
  uint16_t render_flag(int i) const { return game::load<uint16_t>(game::render_flags.get() + 2 * uint32_t(i)); }

  Ref<view_data> view{0};
  uint32_t media_array = 0, polygon_bits = 0, line_bits = 0;
};
