// Routines the game imports that have nothing to do on this host beyond a fixed answer:
// the AppleTalk name-binding and datagram calls (no network transport exists here), the
// Slot Manager (no expansion cards), plus three small QuickDraw and trap helpers (PlotIcon,
// NewGDevice, GetToolTrapAddress). Main thread only.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"
#include "toolbox/rect.h"

// Result codes of the fixed answers.
constexpr int16_t kDdpSktErr = -91;      // no datagram socket can be opened
constexpr int16_t kNoBridgeErr = -97;    // no name-binding service
constexpr int16_t kNbpNotFound = -1024;  // no such tuple in the lookup buffer
constexpr int16_t kSmNoMoresRsrcs = -344;

// r3 := -97, for GetNodeAddress, PKillNBP, PLookupName, PRegisterName, PRemoveName.
void hle_nbp_unavailable_handler(GuestContext& ctx);
// r3 := -91, for PCloseSkt, POpenSkt, PWriteDDP.
void hle_ddp_unavailable_handler(GuestContext& ctx);
// r3 := -344, for SGetCString, SNextTypeSRsrc.
void hle_slot_unavailable_handler(GuestContext& ctx);

// Draws the 32 by 32 one-bit icon in the block of `icon` scaled into `r` (nearest source
// bit, row i x 32 / height and column j x 32 / width): set bits become the current port's
// foreground colour, clear bits leave the pixel. Nothing for a null handle or block.
void plot_icon(const QdRect& r, uint32_t icon);

// The answer GetToolTrapAddress gives a trap: 0x4000 in the high half, the trap number in
// the low half, so that every trap has its own non-zero address.
uint32_t tool_trap_address(uint32_t trap);
