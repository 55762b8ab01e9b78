// The viewer sprite layer: what the viewer holds in front of the eyes, drawn over the
// finished 3D view. First the weapon and its flying shell casings, one sprite at a time as
// the weapon display hands them out, placed by fractions of the view and lit no darker than
// their shape allows; then the inventory items the player carries, as small icons in rows
// along the bottom of the view, with a frame around the one under the inventory cursor.
#include "game/actors/items.h"
#include "game/actors/weapons.h"
#include "game/files/preferences.h"
#include "game/render/shapes.h"
#include "game/render/texture_mappers.h"
#include "game/render/view.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"
#include "game/world/map.h"

namespace game {
namespace {

constexpr uint16_t kLowLevelShapeMirrored = 0x8000;  // low_level_shape_definition::flags

// The frame around the item under the inventory cursor: shape 0 of collection 1.
constexpr int16_t kInventoryFrameCollection = 1, kInventoryFrameShape = 0;
constexpr int32_t kInventoryFrameMargin = 2;

// The inventory's slots by screen size. A size the table does not know takes size 0's
// slots, so that no item is drawn into a slot rectangle nobody wrote.
struct InventoryGeometry {
  int32_t row_step, spacing, margin, size;
};
constexpr InventoryGeometry kInventoryGeometry[] = {
    {50, 40, 5, 30}, {50, 40, 5, 30}, {38, 30, 4, 22}, {25, 20, 3, 15}};

InventoryGeometry inventory_geometry(int32_t screen_size) {
  return (screen_size >= 0 && screen_size <= 3) ? kInventoryGeometry[screen_size] : kInventoryGeometry[0];
}

// Locals of render_viewer_sprite_layer's frame.
constexpr uint32_t kRectangle = 0;                    // textured_rectangle (38 bytes)
constexpr uint32_t kWeaponRecord = 40;                // weapon_display_information (24 bytes)
constexpr uint32_t kItemRecord = 64;                  // item_display_data (12 bytes)
constexpr uint32_t kCount = 76, kItemIndex = 78, kItemCount = 80;
constexpr uint32_t kSlotRect = 84, kShapeRect = 92, kScaledRect = 100;  // rect_data (8 bytes each)
constexpr uint32_t kLocalBytes = 108;

void set_clip(Ref<textured_rectangle> rect, int32_t width, int32_t height) {
  rect.set(textured_rectangle::clip_left, 0);
  rect.set(textured_rectangle::clip_right, int16_t(width));
  rect.set(textured_rectangle::clip_top, 0);
  rect.set(textured_rectangle::clip_bottom, int16_t(height));
}

}  // namespace
}  // namespace game

using namespace game;

// position_sprite_axis(&low, &high, scale, extent, mode, position, mirror, a, b): places one
// axis of a sprite whose shape reaches from a to b about its origin (b, the ninth argument,
// lies in the caller's parameter area). Mode 1 centres the origin on the position (a
// fraction of the extent); modes 0 and 2 slide the sprite along from the low or high edge.
VH_ROUTINE(position_sprite_axis) {
  const uint32_t low_edge = ctx.r[3], high_edge = ctx.r[4];
  const int32_t scale = int32_t(ctx.r[5]), extent = int32_t(ctx.r[6]);
  const int32_t mode = s16(ctx.r[7]);
  const int32_t position = int32_t(ctx.r[8]);
  const uint8_t mirror = uint8_t(ctx.r[9]);
  int32_t a = s16(ctx.r[10]);
  int32_t b = load<int16_t>(ctx.r[1] + 58);
  if (mirror != 0) {
    const int32_t old_a = a;
    a = wrap_neg(b);
    b = wrap_neg(old_a);
  }
  switch (mode) {
    case 1: {
      const int32_t p = wrap_mul(position, extent) >> 16;
      store<int16_t>(low_edge, int16_t(wrap_add(p, wrap_mul(scale, a) >> 10)));
      store<int16_t>(high_edge, int16_t(wrap_add(p, wrap_mul(scale, b) >> 10)));
      break;
    }
    case 0: {
      const int32_t p = wrap_mul(wrap_sub(b, a), position) >> 16;
      const int32_t high = wrap_mul(p, scale) >> 10;
      store<int16_t>(high_edge, int16_t(high));
      store<int16_t>(low_edge, int16_t(wrap_sub(high, wrap_mul(wrap_sub(b, a), scale) >> 10)));
      break;
    }
    case 2: {
      const int32_t p = wrap_mul(wrap_sub(b, a), position) >> 16;
      const int32_t low = wrap_sub(extent, wrap_mul(p, scale) >> 10);
      store<int16_t>(low_edge, int16_t(low));
      store<int16_t>(high_edge, int16_t(wrap_add(low, wrap_mul(wrap_sub(b, a), scale) >> 10)));
      break;
    }
    default:
      break;
  }
}

// render_viewer_sprite_layer(view, destination): the weapon sprites (only through the
// player's own eyes), then the inventory icons.
VH_ROUTINE(render_viewer_sprite_layer) {
  Ref<view_data> view{ctx.r[3]};
  const uint32_t destination = ctx.r[4];
  Frame<kLocalBytes, 9> frame(self);
  Ref<textured_rectangle> rect{frame.local(kRectangle)};
  Ref<weapon_display_information> w{frame.local(kWeaponRecord)};
  Ref<item_display_data> item{frame.local(kItemRecord)};
  const uint32_t count = frame.local(kCount);

  if (Ref<player_preferences_data>{player_preferences.get()}.get(player_preferences_data::camera_mode) == 0) {
    store<int16_t>(count, 0);
    while (frame.call(get_weapon_display_information, count, w.address) & 0xFF) {
      const uint32_t s = frame.call(extended_get_shape_information, w.get(weapon_display_information::collection),
                                    w.get(weapon_display_information::low_level_shape_index));
      if (Ref<low_level_shape_definition>{s}.get(low_level_shape_definition::flags) & kLowLevelShapeMirrored) {
        w.set(weapon_display_information::flip_horizontal, w.get(weapon_display_information::flip_horizontal) == 0 ? 1 : 0);
      }
      Ref<low_level_shape_definition> shape{s};
      frame.call(position_sprite_axis, rect.address_of(textured_rectangle::x0), rect.address_of(textured_rectangle::x1),
                 view.get(view_data::screen_height), view.get(view_data::screen_width),
                 w.get(weapon_display_information::horizontal_positioning_mode),
                 w.get(weapon_display_information::horizontal_position),
                 w.get(weapon_display_information::flip_horizontal), shape.get(low_level_shape_definition::world_left),
                 shape.get(low_level_shape_definition::world_right));
      frame.call(position_sprite_axis, rect.address_of(textured_rectangle::y0), rect.address_of(textured_rectangle::y1),
                 view.get(view_data::screen_height), view.get(view_data::screen_height),
                 w.get(weapon_display_information::vertical_positioning_mode),
                 w.get(weapon_display_information::vertical_position),
                 w.get(weapon_display_information::flip_vertical),
                 int16_t(-shape.get(low_level_shape_definition::world_top)),
                 int16_t(-shape.get(low_level_shape_definition::world_bottom)));
      frame.call(extended_get_shape_bitmap_and_shading_table, w.get(weapon_display_information::collection),
                 w.get(weapon_display_information::low_level_shape_index), rect.address_of(textured_rectangle::texture),
                 rect.address_of(textured_rectangle::shading_tables), int16_t(view.get(view_data::shading_mode)));
      rect.set(textured_rectangle::flags, 0);
      set_clip(rect, view.get(view_data::screen_width), view.get(view_data::screen_height));
      rect.set(textured_rectangle::mirrored, w.get(weapon_display_information::flip_horizontal));
      rect.set(textured_rectangle::unused, w.get(weapon_display_information::flip_vertical));  // +36: vertical mirror
      rect.set(textured_rectangle::depth, 0);
      // No darker than the shape's own minimum light.
      const int16_t light = get_polygon(view.get(view_data::origin_polygon_index)).get(polygon_data::floor_lightsource_index);
      int32_t intensity = int32_t(frame.call(get_light_intensity, light));
      const int32_t minimum = Ref<low_level_shape_definition>{s}.get(low_level_shape_definition::minimum_light_intensity);
      rect.set(textured_rectangle::ambient_shade, intensity > minimum ? intensity : minimum);
      if (view.get(view_data::shading_mode) == 1) {
        rect.set(textured_rectangle::flags, uint16_t(rect.get(textured_rectangle::flags) | kShadeWithTableItself));
      }
      frame.call(instantiate_rectangle_transfer_mode, view.address, rect.address,
                 w.get(weapon_display_information::transfer_mode), w.get(weapon_display_information::transfer_phase));
      frame.call(texture_rectangle, rect.address, destination, view.address);
      self.poll();
    }
  }

  const InventoryGeometry g = inventory_geometry(load<int16_t>(graphics_preferences.get()));
  const int32_t per_row = wrap_sub(divw(view.get(view_data::screen_width), g.spacing), 1);
  int32_t row_offset = g.row_step;
  int32_t k = 0;
  Ref<rect_data> slot{frame.local(kSlotRect)}, bounds{frame.local(kShapeRect)}, scaled{frame.local(kScaledRect)};
  store<int16_t>(frame.local(kItemIndex), 0);
  store<int16_t>(frame.local(kItemCount), 0);
  while (frame.call(get_item_display_information, frame.local(kItemIndex), frame.local(kItemCount), item.address) & 0xFF) {
    Ref<low_level_shape_definition> shape{frame.call(extended_get_shape_information,
                                                     item.get(item_display_data::collection),
                                                     item.get(item_display_data::low_level_shape))};
    bounds.set(rect_data::top, shape.get(low_level_shape_definition::world_bottom));
    bounds.set(rect_data::left, shape.get(low_level_shape_definition::world_left));
    bounds.set(rect_data::bottom, shape.get(low_level_shape_definition::world_top));
    bounds.set(rect_data::right, shape.get(low_level_shape_definition::world_right));
    const int32_t left = wrap_add(wrap_mul(k, g.spacing), g.margin);
    const int32_t top = wrap_sub(view.get(view_data::screen_height), row_offset);
    slot.set(rect_data::left, int16_t(left));
    slot.set(rect_data::right, int16_t(left + g.size));
    slot.set(rect_data::top, int16_t(top));
    slot.set(rect_data::bottom, int16_t(top + g.size));
    frame.call(ScaleRect, slot.address, bounds.address, scaled.address);
    rect.set(textured_rectangle::x0, scaled.get(rect_data::left));
    rect.set(textured_rectangle::y0, scaled.get(rect_data::top));
    rect.set(textured_rectangle::x1, scaled.get(rect_data::right));
    rect.set(textured_rectangle::y1, scaled.get(rect_data::bottom));
    if (++k == per_row) {
      k = 0;
      row_offset = wrap_add(row_offset, g.row_step);
    }
    frame.call(extended_get_shape_bitmap_and_shading_table, item.get(item_display_data::collection),
               item.get(item_display_data::low_level_shape), rect.address_of(textured_rectangle::texture),
               rect.address_of(textured_rectangle::shading_tables), int16_t(view.get(view_data::shading_mode)));
    rect.set(textured_rectangle::flags, 0);
    set_clip(rect, view.get(view_data::screen_width), view.get(view_data::screen_height));
    rect.set(textured_rectangle::depth, 0);
    rect.set(textured_rectangle::ambient_shade, 0);
    rect.set(textured_rectangle::unused, 0);
    rect.set(textured_rectangle::mirrored, 0);
    rect.set(textured_rectangle::mapper_mode, item.get(item_display_data::flags));
    rect.set(textured_rectangle::mapper_data, int16_t(item.get(item_display_data::unused)));
    frame.call(texture_rectangle, rect.address, destination, view.address);

    if (item.get(item_display_data::current) != 0) {
      rect.set(textured_rectangle::x0, int16_t(slot.get(rect_data::left) - kInventoryFrameMargin));
      rect.set(textured_rectangle::y0, int16_t(slot.get(rect_data::top) - kInventoryFrameMargin));
      rect.set(textured_rectangle::x1, int16_t(slot.get(rect_data::right) + kInventoryFrameMargin));
      rect.set(textured_rectangle::y1, int16_t(slot.get(rect_data::bottom) + kInventoryFrameMargin));
      set_clip(rect, view.get(view_data::screen_width), view.get(view_data::screen_height));
      frame.call(extended_get_shape_bitmap_and_shading_table, kInventoryFrameCollection, kInventoryFrameShape,
                 rect.address_of(textured_rectangle::texture), rect.address_of(textured_rectangle::shading_tables),
                 int16_t(view.get(view_data::shading_mode)));
      frame.call(texture_rectangle, rect.address, destination, view.address);
    }
    self.poll();
  }
}
