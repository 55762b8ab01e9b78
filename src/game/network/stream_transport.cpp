// The stream packet layer: a packet is a 2-byte type followed by exactly the body length the
// type fixes. Each stream operation goes to the transport chosen by transport_type; only
// type 0 (ADSP) has stream routines, and every other type answers an error (or false)
// without sending or reading anything.
#include "game/network/network.h"
#include "game/shell/shell.h"

namespace {
using namespace game;

constexpr int16_t kAdspTransport = 0;

uint32_t no_transport() { return uint32_t(int32_t(kNoStreamTransport)); }
}  // namespace

VH_ROUTINE(NetSendStreamPacket) {
  int16_t type = int16_t(s16(ctx.r[3]));
  uint32_t body = ctx.r[4];
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  Frame<2> frame(self);
  uint32_t type_word = frame.local(0);
  store<int16_t>(type_word, type);
  int16_t error = int16_t(s16(self.call(stream_write, type_word, int16_t(2))));
  if (error == 0) {
    int16_t length = int16_t(s16(self.call(NetStreamPacketLength, type)));
    error = int16_t(s16(self.call(stream_write, body, length)));
  }
  ctx.r[3] = uint32_t(int32_t(error));
}

VH_ROUTINE(NetReceiveStreamPacket) {
  uint32_t type_out = ctx.r[3];
  uint32_t body = ctx.r[4];
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  Frame<2> frame(self);
  uint32_t count = frame.local(0);
  store<int16_t>(count, 2);
  int16_t error = int16_t(s16(self.call(stream_read, type_out, count)));
  if (error == 0 && load<int16_t>(count) != 2) error = kShortStreamPacket;
  if (error == 0) {
    int16_t length = int16_t(s16(self.call(NetStreamPacketLength, load<int16_t>(type_out))));
    store<int16_t>(count, length);
    error = int16_t(s16(self.call(stream_read, body, count)));
    // A read that ends early would leave the body's tail as the buffer held it before, and
    // the caller would take another packet's bytes for this one's.
    if (error == 0 && load<int16_t>(count) != length) error = kShortStreamPacket;
  }
  ctx.r[3] = uint32_t(int32_t(error));
}

VH_ROUTINE(stream_write) {
  uint32_t buffer = ctx.r[3];
  int16_t length = int16_t(s16(ctx.r[4]));
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  Frame<2> frame(self);
  uint32_t count = frame.local(0);
  store<int16_t>(count, length);
  ctx.r[3] = uint32_t(s16(self.call(NetADSPWrite, stream_connection.get(), buffer, count)));
}

VH_ROUTINE(stream_read) {
  uint32_t buffer = ctx.r[3], count = ctx.r[4];
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  ctx.r[3] = uint32_t(s16(self.call(NetADSPRead, stream_connection.get(), buffer, count)));
}

// Opens the stream to a player of the topology, at its stream address.
VH_ROUTINE(NetOpenStreamToPlayer) {
  int16_t index = int16_t(s16(ctx.r[3]));
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  uint32_t address = self.call(NetGetPlayerADSPAddress, index);
  ctx.r[3] = uint32_t(s16(self.call(NetADSPOpenConnection, stream_connection.get(), address)));
}

VH_ROUTINE(NetCloseStreamConnection) {
  uint8_t abort = uint8_t(u8(ctx.r[3]));
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  ctx.r[3] = uint32_t(s16(self.call(NetADSPCloseConnection, stream_connection.get(), abort)));
}

VH_ROUTINE(NetStreamEstablishConnectionEnd) {
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  ctx.r[3] = uint32_t(s16(self.call(NetADSPEstablishConnectionEnd, stream_connection.address)));
}

VH_ROUTINE(NetStreamDisposeConnectionEnd) {
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  ctx.r[3] = uint32_t(s16(self.call(NetADSPDisposeConnectionEnd, stream_connection.get())));
}

// True when an incoming connection has been made on the listening end; its remote address
// is kept for NetGetStreamAddress.
VH_ROUTINE(NetStreamCheckConnectionStatus) {
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = u8(self.call(NetADSPCheckConnectionStatus, stream_connection.get(), stream_remote_address.address));
}

VH_ROUTINE(NetStreamWaitForConnection) {
  if (transport_type.get() != kAdspTransport) {
    ctx.r[3] = no_transport();
    return;
  }
  ctx.r[3] = uint32_t(s16(self.call(NetADSPWaitForConnection, stream_connection.get())));
}

VH_ROUTINE(NetGetStreamAddress) { store<uint32_t>(ctx.r[3], load<uint32_t>(stream_remote_address.address)); }

VH_ROUTINE(NetGetStreamSocketNumber) {
  ctx.r[3] = uint32_t(int32_t(Ref<adsp_connection_end>{stream_connection.get()}.get(adsp_connection_end::local_socket)));
}

VH_ROUTINE(NetGetTransportType) { ctx.r[3] = uint32_t(int32_t(transport_type.get())); }

// The body length of a stream packet type; 0 for a type outside 0..4.
VH_ROUTINE(NetStreamPacketLength) {
  int32_t length;
  switch (s16(ctx.r[3])) {
    case 0: length = 2; break;
    case 1: length = 142; break;
    case 2: length = 1382; break;
    case 3: length = 4; break;
    case 4: length = kMaximumStreamPacketLength; break;
    default: length = 0; break;
  }
  ctx.r[3] = uint32_t(length);
}

// The largest body length of the packet types, compared as unsigned 16-bit values.
VH_ROUTINE(MaxStreamPacketLength) {
  uint16_t largest = 0;
  for (int16_t type = 0; type < kStreamPacketTypes; ++type) {
    uint16_t length = uint16_t(u16(self.call(NetStreamPacketLength, type)));
    if (length > largest) largest = length;
    self.poll();
  }
  ctx.r[3] = uint32_t(s16(largest));
}

// Whether the transport of a type can be used: type 0 when the machine has networking.
VH_ROUTINE(NetTransportAvailable) {
  uint32_t available = 0;
  if (s16(ctx.r[3]) == kAdspTransport) available = system_info().get(system_information_data::network_available);
  ctx.r[3] = available;
}
