// Rectangular regions, region recording, and the rectangle and point handlers.
#include "toolbox/region.h"

#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"

namespace {

// What is collected between OpenRgn and CloseRgn: one bounding box, not the exact outline.
struct RegionRecording {
  bool open = false;
  QdRect box;
};

RegionRecording& recording() {
  static RegionRecording r;
  return r;
}

}  // namespace

// A null region reads as an empty box, so the handlers below need no check of their own.
QdRect qd_region_box(uint32_t region) {
  uint32_t p = qd_deref(region);
  return p ? qd_read_rect(p + kRgnBBox) : QdRect{};
}

// Overwrites the region in place without resizing its block, which must hold kRectRegionSize
// bytes. A null region is ignored.
void qd_set_region_rect(uint32_t region, const QdRect& r) {
  uint32_t p = qd_deref(region);
  if (!p) return;
  guest_write16(p + kRgnSize, kRectRegionSize);
  // Empty boxes are stored as four zeros, so all empty regions look alike.
  qd_write_rect(p + kRgnBBox, rect_empty(r) ? QdRect{} : r);
}

// Does nothing unless a recording is open. Growing by {0,0,10,10} and then {20,20,30,30} leaves
// {0,0,30,30}, gap included.
void qd_region_grow(const QdRect& r) {
  RegionRecording& rec = recording();
  if (rec.open) rec.box = rect_union(rec.box, r);
}

bool qd_region_open() { return recording().open; }

void qd_region_reset_for_tests() { recording() = RegionRecording{}; }

namespace {

// ---- Regions ---------------------------------------------------------------------------

void h_new_rgn(GuestContext& ctx) { ctx.r[3] = qd_new_rect_region({}); }

void h_rect_rgn(GuestContext& ctx) { qd_set_region_rect(ctx.r[3], qd_read_rect(ctx.r[4])); }

void h_set_rect_rgn(GuestContext& ctx) {
  // The guest passes left, top, right, bottom in r4 to r7, while QdRect starts with top; hence the
  // order 5, 4, 7, 6.
  qd_set_region_rect(ctx.r[3], {arg16(ctx, 5), arg16(ctx, 4), arg16(ctx, 7), arg16(ctx, 6)});
}

void h_copy_rgn(GuestContext& ctx) { qd_set_region_rect(ctx.r[4], qd_region_box(ctx.r[3])); }

void h_sect_rgn(GuestContext& ctx) {
  // Both source boxes are read before the destination is written, so r5 may name one of the
  // sources.
  qd_set_region_rect(ctx.r[5], rect_intersect(qd_region_box(ctx.r[3]), qd_region_box(ctx.r[4])));
}

void h_union_rgn(GuestContext& ctx) {
  // The result is the bounding box of both, so space between two separate regions counts as
  // inside.
  qd_set_region_rect(ctx.r[5], rect_union(qd_region_box(ctx.r[3]), qd_region_box(ctx.r[4])));
}

void h_empty_rgn(GuestContext& ctx) { ctx.r[3] = rect_empty(qd_region_box(ctx.r[3])) ? 1 : 0; }

// Starts from an empty box, dropping whatever an earlier recording held.
void h_open_rgn(GuestContext&) { recording() = RegionRecording{true, {}}; }

// Copies the recorded box into the guest's existing region, then stops recording so that later
// drawing no longer adds to it.
void h_close_rgn(GuestContext& ctx) {
  qd_set_region_rect(ctx.r[3], recording().box);
  recording().open = false;
}

void h_fill_rgn(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  qd_fill_rect_pattern(port, qd_region_box(ctx.r[3]), qd_read_pattern(ctx.r[4]), kPatCopy);
}

void h_clip_rect(GuestContext& ctx) {
  uint32_t port = qd_require_port();
  // Rewrites the port's clip region in place, so the handle stored in the port stays the same.
  qd_set_region_rect(guest_read32(port + kPortClipRgn), qd_read_rect(ctx.r[3]));
}

VH_REGISTER_HANDLER("NewRgn", h_new_rgn);
VH_REGISTER_HANDLER("RectRgn", h_rect_rgn);
VH_REGISTER_HANDLER("SetRectRgn", h_set_rect_rgn);
VH_REGISTER_HANDLER("CopyRgn", h_copy_rgn);
VH_REGISTER_HANDLER("SectRgn", h_sect_rgn);
VH_REGISTER_HANDLER("UnionRgn", h_union_rgn);
VH_REGISTER_HANDLER("EmptyRgn", h_empty_rgn);
VH_REGISTER_HANDLER("OpenRgn", h_open_rgn);
VH_REGISTER_HANDLER("CloseRgn", h_close_rgn);
VH_REGISTER_HANDLER("FillRgn", h_fill_rgn);
VH_REGISTER_HANDLER("ClipRect", h_clip_rect);

// ---- Rectangles and points -------------------------------------------------------------

void h_set_rect(GuestContext& ctx) {
  qd_write_rect(ctx.r[3], {arg16(ctx, 5), arg16(ctx, 4), arg16(ctx, 7), arg16(ctx, 6)});
}

void h_set_pt(GuestContext& ctx) {
  // A guest Point keeps v first, but the call passes h in r4 and v in r5.
  guest_write16(ctx.r[3], uint16_t(ctx.r[5]));
  guest_write16(ctx.r[3] + 2, uint16_t(ctx.r[4]));
}

void h_offset_rect(GuestContext& ctx) {
  // Works in place on the rectangle at r3, with dh in r4 and dv in r5.
  qd_write_rect(ctx.r[3], rect_offset(qd_read_rect(ctx.r[3]), arg16(ctx, 4), arg16(ctx, 5)));
}

void h_inset_rect(GuestContext& ctx) {
  qd_write_rect(ctx.r[3], rect_inset(qd_read_rect(ctx.r[3]), arg16(ctx, 4), arg16(ctx, 5)));
}

void h_sect_rect(GuestContext& ctx) {
  QdRect r = rect_intersect(qd_read_rect(ctx.r[3]), qd_read_rect(ctx.r[4]));
  qd_write_rect(ctx.r[5], r);
  // r3 carries the first source address in and the result out, so it is set last.
  ctx.r[3] = rect_empty(r) ? 0 : 1;
}

// The Point arrives by value: v in the high half of r3, h in the low half.
void h_pt_in_rect(GuestContext& ctx) {
  // The casts restore the sign of each half: 0xFFF60005 gives v = -10 and h = 5.
  int16_t v = int16_t(ctx.r[3] >> 16), h = int16_t(ctx.r[3]);
  ctx.r[3] = rect_contains(qd_read_rect(ctx.r[4]), h, v) ? 1 : 0;
}

VH_REGISTER_HANDLER("SetRect", h_set_rect);
VH_REGISTER_HANDLER("SetPt", h_set_pt);
VH_REGISTER_HANDLER("OffsetRect", h_offset_rect);
VH_REGISTER_HANDLER("InsetRect", h_inset_rect);
VH_REGISTER_HANDLER("SectRect", h_sect_rect);
VH_REGISTER_HANDLER("PtInRect", h_pt_in_rect);

}  // namespace
