// The datagram transport of the ring protocol: the AppleTalk driver, the game's socket with
// its listener, the frames that carry outgoing datagrams, and sending a frame without
// waiting for its previous write.
#include "game/network/network.h"

namespace {
using namespace game;

DdpListenerSetup g_listener_setup = nullptr;

// Procedure information and instruction sets of the routine descriptors.
constexpr uint32_t kHandlerProcInfo = 0xC1;   // C, one 4-byte argument, no result
constexpr uint32_t kListenerProcInfo = 0x8F;  // the socket listener's special case
constexpr uint32_t kM68kIsa = 0, kPowerPcIsa = 1;

constexpr int16_t kDdpSocketError = -91;
constexpr int16_t kExcessiveCollisions = -95;
constexpr int16_t kAborted = -27;
constexpr int16_t kWriteUnderWay = 1;
}  // namespace

namespace game {
void set_ddp_listener_setup(DdpListenerSetup setup) { g_listener_setup = setup; }
DdpListenerSetup ddp_listener_setup() { return g_listener_setup; }
}  // namespace game

// Opens the AppleTalk driver; its reference number is not kept.
VH_ROUTINE(NetDDPOpen) {
  Frame<2> frame(self);
  uint32_t refnum = frame.local(0);
  ctx.r[3] = uint32_t(s16(self.call_import(Import::OpenDriver, appletalk_driver_name.address, refnum)));
}

// The driver stays open.
VH_ROUTINE(NetDDPClose) { ctx.r[3] = 0; }

// Opens the game's socket with a listener that hands each datagram to `handler` through the
// receive buffer; stores the socket number on success.
VH_ROUTINE(NetDDPOpenSocket) {
  uint32_t socket_out = ctx.r[3];
  uint32_t handler = ctx.r[4];
  // The game's listener is 68K code from its resources; never run it. Without a listener
  // from the host there is no socket.
  if (g_listener_setup == nullptr) {
    ctx.r[3] = uint32_t(int32_t(kDdpSocketError));
    return;
  }
  uint32_t pb = self.call_import(Import::NewPtrClear, kAtalkParamBlockSize);
  ddp_packet_buffer.set(self.call_import(Import::NewPtrClear, ddp_packet_buffer_data::kSize));
  int16_t error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) {
    ctx.r[3] = uint32_t(int32_t(error));
    return;
  }
  if (ddp_packet_handler_upp.get() == 0)
    ddp_packet_handler_upp.set(self.call_import(Import::NewRoutineDescriptor, handler, kHandlerProcInfo, kPowerPcIsa));
  uint32_t listener = g_listener_setup(ctx, ddp_packet_handler_upp.get(), ddp_packet_buffer.get());
  ddp_listener_upp.set(self.call_import(Import::NewRoutineDescriptor, listener, kListenerProcInfo, kM68kIsa));
  store<uint8_t>(pb + kAtalkSocket, 0);
  store<uint32_t>(pb + kAtalkListener, ddp_listener_upp.get());
  int16_t result = int16_t(s16(self.call_import(Import::POpenSkt, pb, false)));
  if (result == 0) store<int16_t>(socket_out, int16_t(load<uint8_t>(pb + kAtalkSocket)));
  self.call_import(Import::DisposePtr, pb);
  ctx.r[3] = uint32_t(int32_t(result));
}

// Closes the socket and frees the receive buffer; 0 when no socket is open.
VH_ROUTINE(NetDDPCloseSocket) {
  int16_t socket = int16_t(s16(ctx.r[3]));
  int16_t result = 0;
  if (ddp_packet_buffer.get() != 0) {
    uint32_t pb = self.call_import(Import::NewPtrClear, kAtalkParamBlockSize);
    result = int16_t(s16(self.call_import(Import::MemError)));
    if (result == 0) {
      store<uint8_t>(pb + kAtalkSocket, uint8_t(socket));
      result = int16_t(s16(self.call_import(Import::PCloseSkt, pb, false)));
      self.call_import(Import::DisposePtr, ddp_packet_buffer.get());
      ddp_packet_buffer.set(0);
      self.call_import(Import::DisposePtr, pb);
    }
  }
  ctx.r[3] = uint32_t(int32_t(result));
}

VH_ROUTINE(NetDDPNewFrame) { ctx.r[3] = self.call_import(Import::NewPtrClear, ddp_frame::kSize); }

VH_ROUTINE(NetDDPDisposeFrame) { self.call_import(Import::DisposePtr, ctx.r[3]); }

// Sends the frame's data as one datagram unless its previous write is still under way (1,
// counted) or failed (a debug message; the frame is free again for the next call).
VH_ROUTINE(NetDDPSendFrame) {
  Ref<ddp_frame> frame{ctx.r[3]};
  uint32_t destination = ctx.r[4];
  int16_t type = int16_t(s16(ctx.r[5]));
  int16_t socket = int16_t(s16(ctx.r[6]));
  int16_t r = frame.get(ddp_frame::io_result);
  if (r == 0 || r == kExcessiveCollisions || r == kAborted) {
    if (ddp_write_busy_count.get() > 2) ddp_write_busy_count.set(0);
    self.call_import(Import::BuildDDPwds, frame.address + kDdpFrameWds, frame.address + kDdpFrameHeader,
                     frame.address + kDdpFrameData, load<uint32_t>(destination), type,
                     frame.get(ddp_frame::length));
    frame.set(ddp_frame::socket, uint8_t(socket));
    frame.set(ddp_frame::checksum_flag, 0);
    frame.set(ddp_frame::io_completion, 0);
    frame.set(ddp_frame::wds_pointer, frame.address + kDdpFrameWds);
    int16_t result = int16_t(s16(self.call_import(Import::PWriteDDP, frame.address + kDdpFrameParamBlock, true)));
    ddp_write_busy_count.set(0);
    ctx.r[3] = uint32_t(int32_t(result));
  } else if (r == kWriteUnderWay) {
    ddp_write_busy_count.set(wrap_add(ddp_write_busy_count.get(), 1));
    ctx.r[3] = uint32_t(int32_t(kWriteUnderWay));
  } else {
    self.call(dprintf, ddp_write_error_format.address, frame.address, int32_t(r));
    frame.set(ddp_frame::io_result, 0);
    ctx.r[3] = uint32_t(int32_t(r));
  }
}
