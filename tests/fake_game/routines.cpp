// Host routines of the synthetic application. They keep the translated-code contract:
// each records its entry; the start routine opens a frame and calls imports through glue
// routines that load the import's transition vector from its table-of-contents slot, save
// r2 at 20 above the stack pointer, branch through the count register and reload r2.
#include "fake_game/routines.h"

#include <cstdlib>

#include "fake_game/layout.h"
#include "runtime/guest_memory.h"
#include "runtime/translated.h"

namespace fake_game {
namespace {

template <uint32_t K>
void glue(GuestContext& ctx) {
  vh_enter(ctx, kGlueBase + K * kGlueStride);
  uint32_t vector = guest_read32(ctx.r[2] + kSlotBase + 4 * K);
  guest_write32(ctx.r[1] + 20, ctx.r[2]);
  ctx.ctr = guest_read32(vector);
  ctx.r[2] = guest_read32(vector + 4);
  dispatch_indirect(ctx, ctx.ctr);
  ctx.r[2] = guest_read32(ctx.r[1] + 20);
}

// Calls import K through its glue, as a direct call of a translated routine does.
template <uint32_t K>
void call_import(GuestContext& ctx, uint32_t return_address) {
  ctx.lr = return_address;
  glue<K>(ctx);
}

// Draws the pattern through the screen device, then waits for events for ever; the
// presenter ends the run when VH_RUN_SECONDS have passed.
void draw_and_wait(GuestContext& ctx) {
  call_import<7>(ctx, kStartRoutine + 0x80);  // GetMainDevice()
  uint32_t device = guest_read32(ctx.r[3]);
  uint32_t pixmap = guest_read32(guest_read32(device + 22));  // gdPMap
  uint32_t base = guest_read32(pixmap);
  uint32_t row_bytes = guest_read16(pixmap + 4) & 0x3FFF;
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) guest_write8(base + y * row_bytes + x, pattern_index(x, y));
  for (;;) {
    ctx.r[3] = 0xFFFF;            // every event
    ctx.r[4] = ctx.r[1] + 32;     // the EventRecord
    ctx.r[5] = 1;                 // sleep one tick
    ctx.r[6] = 0;
    call_import<8>(ctx, kStartRoutine + 0x90);  // WaitNextEvent
    vh_poll(ctx);
  }
}

// The game's preferences dialog: made, given the options list, run modally with the
// filter procedure, disposed.
void run_dialog(GuestContext& ctx) {
  const uint32_t dialog_slot = ctx.r[1] + 40, item_hit = ctx.r[1] + 44;
  ctx.r[3] = uint32_t(kDialogId);
  ctx.r[4] = 0;
  ctx.r[5] = 0xFFFFFFFF;
  call_import<9>(ctx, kStartRoutine + 0xA0);  // GetNewDialog(4000, nil, in front)
  guest_write32(dialog_slot, ctx.r[3]);
  ctx.r[3] = 0x4449544C;  // 'DITL'
  ctx.r[4] = uint32_t(kOptionsListId);
  call_import<10>(ctx, kStartRoutine + 0xB0);  // GetResource('DITL', 4001)
  ctx.r[4] = ctx.r[3];
  ctx.r[3] = guest_read32(dialog_slot);
  ctx.r[5] = 0;
  call_import<11>(ctx, kStartRoutine + 0xC0);  // AppendDITL(dialog, list, in place)
  ctx.r[3] = kDataSectionAddress + kFilterVectorOffset;
  ctx.r[4] = item_hit;
  call_import<12>(ctx, kStartRoutine + 0xD0);  // ModalDialog(filter, &itemHit)
  ctx.r[3] = guest_read32(dialog_slot);
  ctx.r[4] = guest_read16(item_hit);
  call_import<13>(ctx, kStartRoutine + 0xE0);  // DisposeDialog(dialog); r4 shows the item in the log
  call_import<6>(ctx, kStartRoutine + 0xF0);   // ExitToShell()
}

// The dialog's filter procedure (dialog, event, itemHit): Esc answers Cancel (item 2);
// everything else goes on to the Dialog Manager.
void modal_filter(GuestContext& ctx) {
  vh_enter(ctx, kFilterRoutine);
  const uint32_t event = ctx.r[4], item = ctx.r[5];
  const bool escape = guest_read16(event) == 3 && (guest_read32(event + 2) & 0xFF) == 27;
  if (escape) guest_write16(item, 2);
  ctx.r[3] = escape ? 1 : 0;
}

void start(GuestContext& ctx) {
  vh_enter(ctx, kStartRoutine);
  // Frame of 64 bytes with the back chain; the Gestalt answer goes at 56.
  uint32_t caller_sp = ctx.r[1];
  ctx.r[1] -= 64;
  guest_write32(ctx.r[1], caller_sp);
  // Drawing comes first: every import call may present, and the run time counts from
  // the presenter's start.
  if (std::getenv("VH_FAKE_DRAW")) draw_and_wait(ctx);
  if (std::getenv("VH_FAKE_DIALOG")) run_dialog(ctx);

  ctx.r[3] = 64;
  call_import<0>(ctx, kStartRoutine + 0x10);  // NewPtr(64)
  ctx.r[31] = ctx.r[3];
  // A recognisable pattern, copied into the new block.
  uint32_t pattern = ctx.r[1] + 24;
  for (uint32_t i = 0; i < 16; ++i) guest_write8(pattern + i, uint8_t(0xA0 + i));
  ctx.r[3] = pattern;
  ctx.r[4] = ctx.r[31];
  ctx.r[5] = 16;
  call_import<1>(ctx, kStartRoutine + 0x20);  // BlockMove(pattern, block, 16)
  ctx.r[3] = ctx.r[31];
  call_import<2>(ctx, kStartRoutine + 0x30);  // DisposePtr(block)
  call_import<3>(ctx, kStartRoutine + 0x40);  // TickCount()
  ctx.r[3] = 0x73797376;                      // 'sysv'
  ctx.r[4] = ctx.r[1] + 56;
  call_import<4>(ctx, kStartRoutine + 0x50);  // Gestalt('sysv', &answer)
  ctx.r[3] = 0x00030000;
  ctx.r[4] = 0x00028000;
  call_import<5>(ctx, kStartRoutine + 0x60);  // FixMul(3.0, 2.5)
  call_import<6>(ctx, kStartRoutine + 0x70);  // ExitToShell()
  ctx.r[1] = caller_sp;
}

const RoutineEntry kRoutines[] = {
    {kStartRoutine, start, "__start"},
    {kGlueBase + 0 * kGlueStride, glue<0>, "sub_01000100"},
    {kGlueBase + 1 * kGlueStride, glue<1>, "sub_01000110"},
    {kGlueBase + 2 * kGlueStride, glue<2>, "sub_01000120"},
    {kGlueBase + 3 * kGlueStride, glue<3>, "sub_01000130"},
    {kGlueBase + 4 * kGlueStride, glue<4>, "sub_01000140"},
    {kGlueBase + 5 * kGlueStride, glue<5>, "sub_01000150"},
    {kGlueBase + 6 * kGlueStride, glue<6>, "sub_01000160"},
    {kGlueBase + 7 * kGlueStride, glue<7>, "sub_01000170"},
    {kGlueBase + 8 * kGlueStride, glue<8>, "sub_01000180"},
    {kGlueBase + 9 * kGlueStride, glue<9>, "sub_01000190"},
    {kGlueBase + 10 * kGlueStride, glue<10>, "sub_010001A0"},
    {kGlueBase + 11 * kGlueStride, glue<11>, "sub_010001B0"},
    {kGlueBase + 12 * kGlueStride, glue<12>, "sub_010001C0"},
    {kGlueBase + 13 * kGlueStride, glue<13>, "sub_010001D0"},
    {kFilterRoutine, modal_filter, "modal_filter"},
};
static_assert(sizeof kRoutines / sizeof kRoutines[0] == kImportCount + 2);

}  // namespace

const RoutineEntry* routines(size_t* count) {
  *count = sizeof kRoutines / sizeof kRoutines[0];
  return kRoutines;
}

}  // namespace fake_game
