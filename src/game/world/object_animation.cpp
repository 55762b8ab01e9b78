// Stepping an object's shape animation once a tick with its events, changing its shape,
// giving still objects a random frame, and the frame and transfer mode a viewer sees.
#include "game/world/objects.h"

namespace game {
namespace {
Ref<shape_animation_data> animation(Routine& self, uint32_t shape) {
  return Ref<shape_animation_data>{self.call(get_shape_animation_data, shape)};
}

// Whether the shape's transfer mode applies rather than the object's own.
bool shape_transfer_applies(Ref<shape_animation_data> a, Ref<map_object> o) {
  return a.get(shape_animation_data::transfer_mode) != 0 || o.get(map_object::transfer_mode) == -1;
}

// The eight-view rule's views by the case labels of the game's switch; -1 for a label that
// is none of them.
int32_t octant_view(uint32_t label) {
  switch (label) {
    case 0x0101F750: return 3;
    case 0x0101F758: return 2;
    case 0x0101F760: return 1;
    case 0x0101F768: return 0;
    case 0x0101F770: return 7;
    case 0x0101F778: return 6;
    case 0x0101F780: return 5;
    case 0x0101F788: return 4;
    default: return -1;
  }
}
constexpr uint32_t kViewSwitchEnd = 0x0101F78C;

// How deep animate_object has called itself for riders: a chain that loops would recurse
// for ever, so it stops as deep as a chain of every slot.
int32_t rider_depth = 0;
}  // namespace
}  // namespace game

// animate_object(object): one tick of the object's animation and transfer phase, with the
// tick's events in its flags; a hidden object stands still, but its riders animate.
VH_ROUTINE(animate_object) {
  int32_t i = s16(ctx.r[3]);
  if (!(get_object(i).get(map_object::flags) & kObjectHidden)) {
    Ref<shape_animation_data> a = animation(self, get_object(i).get(map_object::shape));
    uint16_t events = 0;
    if (a.get(shape_animation_data::frames_per_view) >= 1 &&
        a.get(shape_animation_data::view_kind) != kStillFramesViewKind) {
      uint16_t sequence = get_object(i).get(map_object::sequence);
      int32_t frame = sequence >> 12, phase = sequence & 0x0FFF;
      if (a.get(shape_animation_data::first_frame_sound) != -1 && frame == 0 &&
          (phase == 0 || phase >= a.get(shape_animation_data::ticks_per_frame)))
        self.call(play_object_sound, int16_t(i), a.get(shape_animation_data::first_frame_sound));
      int32_t ticks = a.get(shape_animation_data::ticks_per_frame);
      if (phase >= ticks) phase = s16(uint32_t(phase - ticks));
      phase = s16(uint32_t(phase + 1));
      if (phase >= a.get(shape_animation_data::ticks_per_frame)) {
        frame = s16(uint32_t(frame + 1));
        events |= kObjectNewFrame;
        if (frame == a.get(shape_animation_data::key_frame)) {
          events |= kObjectKeyFrame;
          if (a.get(shape_animation_data::key_frame_sound) != -1)
            self.call(play_object_sound, int16_t(i), a.get(shape_animation_data::key_frame_sound));
        }
        if (frame >= a.get(shape_animation_data::frames_per_view)) {
          events |= kObjectLastFrame;
          if (a.get(shape_animation_data::last_frame_sound) != -1)
            self.call(play_object_sound, int16_t(i), a.get(shape_animation_data::last_frame_sound));
          frame = a.get(shape_animation_data::loop_frame);
        }
      }
      get_object(i).set(map_object::sequence, uint16_t(frame << 12 | phase));
    }
    Ref<map_object> object = get_object(i);
    int32_t period = shape_transfer_applies(a, object) ? a.get(shape_animation_data::transfer_mode_period)
                                                       : object.get(map_object::transfer_period);
    if (period != 0) {
      int32_t phase = s16(uint32_t(object.get(map_object::transfer_phase) + 1));
      object.set(map_object::transfer_phase, int16_t(phase));
      if (phase >= period) {
        object.set(map_object::transfer_phase, 0);
        events |= kObjectTransferPhaseWrapped;
      }
    }
    object.set(map_object::flags, uint16_t((object.get(map_object::flags) & 0xC3FF) | events));
  }
  int32_t rider = get_object(i).get(map_object::parasitic_object);
  if (rider != -1 && !object_walk_looped(rider_depth, "animate_object")) {
    struct Deeper {
      Deeper() { ++rider_depth; }
      ~Deeper() { --rider_depth; }
    } deeper;
    self.call(animate_object, int16_t(rider));
  }
}

// set_object_shape_and_transfer_mode(object, shape, transfer mode or -1): a new shape starts
// at its first frame with its first-frame sound; a new transfer mode restarts its phase.
VH_ROUTINE(set_object_shape_and_transfer_mode) {
  int32_t i = s16(ctx.r[3]);
  uint32_t shape = ctx.r[4];
  int32_t mode = s16(ctx.r[5]);
  if (get_object(i).get(map_object::shape) != shape) {
    Ref<shape_animation_data> a = animation(self, shape);
    Ref<map_object> object = get_object(i);
    object.set(map_object::shape, shape);
    if (shape_transfer_applies(a, object)) object.set(map_object::transfer_phase, 0);
    object.set(map_object::sequence, 1);  // frame 0 already begun: its sound is played here
    object.set(map_object::flags, object.get(map_object::flags) & uint16_t(~kObjectAnimationEvents));
    self.call(play_object_sound, int16_t(i), a.get(shape_animation_data::first_frame_sound));
  }
  Ref<map_object> object = get_object(i);
  if (mode != -1 && mode != object.get(map_object::transfer_mode)) {
    object.set(map_object::transfer_mode, int16_t(mode));
    object.set(map_object::transfer_phase, 0);
  }
}

// randomize_object_sequence(object, shape) -> 1 when the shape is a set of still frames and
// the object now shows a random one of them, else 0 (nothing changed).
VH_ROUTINE(randomize_object_sequence) {
  int32_t i = s16(ctx.r[3]);
  uint32_t shape = ctx.r[4];
  Ref<shape_animation_data> a = animation(self, shape);
  if (a.get(shape_animation_data::view_kind) != kStillFramesViewKind) {
    ctx.r[3] = 0;
    return;
  }
  get_object(i).set(map_object::shape, shape);
  int32_t r = int32_t(u16(self.call(random)));
  int32_t frame = remw(r, a.get(shape_animation_data::frames_per_view));
  get_object(i).set(map_object::sequence, uint16_t(frame << 12));
  ctx.r[3] = 1;
}

// get_object_shape_and_transfer_mode(viewer, object, result): the frame of the view the
// viewer sees the object from, and the transfer mode with its phase as a fraction.
VH_ROUTINE(get_object_shape_and_transfer_mode) {
  Ref<point2d> viewer{ctx.r[3]};
  int32_t i = s16(ctx.r[4]);
  Ref<shape_and_transfer_mode_data> out{ctx.r[5]};
  Ref<shape_animation_data> a = animation(self, get_object(i).get(map_object::shape));
  Ref<map_object> object = get_object(i);
  int32_t g = s16(self.call(arctangent, int16_t(object.get(map_object::x) - viewer.get(point2d::x)),
                            int16_t(object.get(map_object::y) - viewer.get(point2d::y))));
  object = get_object(i);
  int32_t rel = wrap_sub(g, object.get(map_object::facing));

  // A view kind outside the table, or the switch's end label, leaves the view undetermined
  // in the game's code: view 0 is drawn.
  int32_t view = 0;
  uint32_t kind = uint32_t(int32_t(a.get(shape_animation_data::view_kind)));
  if (kind <= 11) {
    uint32_t label = kObjectViewTable.entry(kind);
    switch (label) {
      case 0x0101F658:
        view = 0;
        break;
      case 0x0101F660: {
        static constexpr int32_t kFourViews[4] = {3, 0, 1, 2};
        view = kFourViews[(uint32_t(rel - 64) & 511) >> 7];
        break;
      }
      case 0x0101F6B8:
        view = 4 - int32_t((uint32_t(rel + 205) & 511) / 103);
        break;
      case 0x0101F724: {
        uint32_t octant = (uint32_t(rel - 32) & 511) >> 6;
        uint32_t second = kObjectOctantTable.entry(octant);
        if (second != kViewSwitchEnd) {
          view = octant_view(second);
          if (view == -1) {
            self.dispatch(second);
            return;
          }
        }
        break;
      }
      case kViewSwitchEnd:
        break;
      default:
        view = octant_view(label);
        if (view == -1) {
          self.dispatch(label);
          return;
        }
        break;
    }
  }

  object = get_object(i);
  uint32_t shape = object.get(map_object::shape);
  out.set(shape_and_transfer_mode_data::collection_code, int16_t((shape >> 10) & 0x3FFF));
  int32_t entry = view * a.get(shape_animation_data::frames_per_view) + (object.get(map_object::sequence) >> 12);
  out.set(shape_and_transfer_mode_data::low_level_shape_index,
          load<int16_t>(a.address + kShapeAnimationLowLevelShapes + 2 * uint32_t(entry)));
  if (shape_transfer_applies(a, object)) {
    int16_t mode = a.get(shape_animation_data::transfer_mode);
    out.set(shape_and_transfer_mode_data::transfer_mode, mode);
    out.set(shape_and_transfer_mode_data::transfer_phase,
            mode == 0 ? 0
                      : divw(int32_t(uint32_t(int32_t(object.get(map_object::transfer_phase))) << 16),
                             a.get(shape_animation_data::transfer_mode_period)));
  } else {
    out.set(shape_and_transfer_mode_data::transfer_mode, object.get(map_object::transfer_mode));
    out.set(shape_and_transfer_mode_data::transfer_phase,
            divw(int32_t(uint32_t(int32_t(object.get(map_object::transfer_phase))) << 16),
                 object.get(map_object::transfer_period)));
  }
}
