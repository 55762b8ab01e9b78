// The stream transport over the ADSP driver: opening the driver, the one connection end the
// game uses, opening, listening for and closing connections, and reading and writing.
// Every call but the passive open is synchronous and uses the shared parameter block.
#include "game/network/network.h"

namespace {
using namespace game;

constexpr int16_t kCallUnderWay = 1;
// The driver's answer for a call without an open driver (notOpenErr).
constexpr int16_t kDriverNotOpen = -28;

// False once NetADSPClose has freed the shared block: a call that would fill it answers
// kDriverNotOpen instead of writing a parameter block at address 0. Only a second network
// exit after a failed close gets here.
bool shared_block_present(GuestContext& ctx) {
  if (adsp_param_block.get() != 0) return true;
  ctx.r[3] = uint32_t(int32_t(kDriverNotOpen));
  return false;
}

// The shared block, addressed to the driver for one call on a connection end.
Ref<adsp_param_block_data> shared_block(int16_t cs_code) {
  Ref<adsp_param_block_data> pb{adsp_param_block.get()};
  pb.set(adsp_param_block_data::io_completion, 0);
  pb.set(adsp_param_block_data::io_ref_num, adsp_refnum.get());
  pb.set(adsp_param_block_data::cs_code, cs_code);
  return pb;
}

// The end's own block, addressed to the driver for one call on the end.
Ref<adsp_param_block_data> end_block(Ref<adsp_connection_end> end, int16_t cs_code) {
  Ref<adsp_param_block_data> pb = end.at(adsp_connection_end::param_block);
  pb.set(adsp_param_block_data::ccb_ref_num, end.get(adsp_connection_end::ccb_ref_num));
  pb.set(adsp_param_block_data::io_completion, 0);
  pb.set(adsp_param_block_data::io_ref_num, adsp_refnum.get());
  pb.set(adsp_param_block_data::cs_code, cs_code);
  return pb;
}

int16_t end_io_result(Ref<adsp_connection_end> end) {
  return end.at(adsp_connection_end::param_block).get(adsp_param_block_data::io_result);
}

uint32_t result_word(int32_t r) { return uint32_t(int32_t(int16_t(r))); }
}  // namespace

// Opens the driver and makes the shared parameter block.
VH_ROUTINE(NetADSPOpen) {
  int16_t result = int16_t(s16(self.call_import(Import::OpenDriver, adsp_driver_name.address, adsp_refnum.address)));
  if (result == 0) {
    adsp_param_block.set(self.call_import(Import::NewPtrClear, adsp_param_block_data::kSize));
    result = int16_t(s16(self.call_import(Import::MemError)));
  }
  ctx.r[3] = result_word(result);
}

// Frees the shared parameter block; the driver stays open. The word is cleared: NetExit runs
// this in every state, also a second time from atexit, and must not free the block twice.
VH_ROUTINE(NetADSPClose) {
  self.call_import(Import::DisposePtr, adsp_param_block.get());
  adsp_param_block.set(0);
  ctx.r[3] = 0;
}

// Makes a connection end with its control block, queues and attention buffer, and stores
// its address into *out once the driver has taken it.
VH_ROUTINE(NetADSPEstablishConnectionEnd) {
  if (!shared_block_present(ctx)) return;
  uint32_t out = ctx.r[3];
  uint32_t address = self.call_import(Import::NewPtrClear, adsp_connection_end::kSize);
  int16_t error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) {
    ctx.r[3] = result_word(error);
    return;
  }
  Ref<adsp_connection_end> end{address};
  end.set(adsp_connection_end::ccb, self.call_import(Import::NewPtrClear, kCcbSize));
  end.set(adsp_connection_end::send_queue, self.call_import(Import::NewPtrClear, kAdspQueueSize));
  end.set(adsp_connection_end::receive_queue, self.call_import(Import::NewPtrClear, kAdspQueueSize));
  end.set(adsp_connection_end::attention_buffer, self.call_import(Import::NewPtrClear, kAttentionBufferSize));
  error = int16_t(s16(self.call_import(Import::MemError)));
  if (error != 0) {
    ctx.r[3] = result_word(error);
    return;
  }
  Ref<adsp_param_block_data> pb = shared_block(kDspInit);
  pb.set(adsp_param_block_data::ccb_pointer, end.get(adsp_connection_end::ccb));
  pb.set(adsp_param_block_data::user_routine, 0);
  pb.set(adsp_param_block_data::send_queue_size, kAdspQueueSize);
  pb.set(adsp_param_block_data::send_queue, end.get(adsp_connection_end::send_queue));
  pb.set(adsp_param_block_data::receive_queue_size, kAdspQueueSize);
  pb.set(adsp_param_block_data::receive_queue, end.get(adsp_connection_end::receive_queue));
  pb.set(adsp_param_block_data::attention_buffer, end.get(adsp_connection_end::attention_buffer));
  pb.set(adsp_param_block_data::local_socket, 0);
  int16_t result = int16_t(s16(self.call_import(Import::PBControlSync, pb.address)));
  if (result != 0) {
    ctx.r[3] = result_word(result);
    return;
  }
  pb = Ref<adsp_param_block_data>{adsp_param_block.get()};
  end.set(adsp_connection_end::ccb_ref_num, pb.get(adsp_param_block_data::ccb_ref_num));
  end.set(adsp_connection_end::local_socket, int16_t(pb.get(adsp_param_block_data::local_socket)));
  pb = shared_block(kDspOptions);
  pb.set(adsp_param_block_data::ccb_ref_num, end.get(adsp_connection_end::ccb_ref_num));
  pb.set(adsp_param_block_data::send_blocking, 0);
  pb.set(adsp_param_block_data::bad_sequence_maximum, 0);
  pb.set(adsp_param_block_data::use_checksum, 0);
  result = int16_t(s16(self.call_import(Import::PBControlSync, pb.address)));
  if (result == 0) store<uint32_t>(out, address);
  ctx.r[3] = result_word(result);
}

// Removes the end from the driver (aborting its connection); only then frees its blocks.
VH_ROUTINE(NetADSPDisposeConnectionEnd) {
  if (!shared_block_present(ctx)) return;
  Ref<adsp_connection_end> end{ctx.r[3]};
  Ref<adsp_param_block_data> pb = shared_block(kDspRemove);
  pb.set(adsp_param_block_data::ccb_ref_num, end.get(adsp_connection_end::ccb_ref_num));
  pb.set(adsp_param_block_data::abort, 1);
  int16_t result = int16_t(s16(self.call_import(Import::PBControlSync, pb.address)));
  if (result == 0) {
    self.call_import(Import::DisposePtr, end.get(adsp_connection_end::ccb));
    self.call_import(Import::DisposePtr, end.get(adsp_connection_end::send_queue));
    self.call_import(Import::DisposePtr, end.get(adsp_connection_end::receive_queue));
    self.call_import(Import::DisposePtr, end.get(adsp_connection_end::attention_buffer));
    self.call_import(Import::DisposePtr, end.address);
  }
  ctx.r[3] = result_word(result);
}

// Opens a connection to the remote address, waiting until it is made or refused.
VH_ROUTINE(NetADSPOpenConnection) {
  if (!shared_block_present(ctx)) return;
  Ref<adsp_connection_end> end{ctx.r[3]};
  uint32_t remote = ctx.r[4];
  Ref<adsp_param_block_data> pb = shared_block(kDspOpen);
  pb.set(adsp_param_block_data::ccb_ref_num, end.get(adsp_connection_end::ccb_ref_num));
  store<uint32_t>(pb.at(adsp_param_block_data::remote_address).address, load<uint32_t>(remote));
  store<uint32_t>(pb.at(adsp_param_block_data::filter_address).address, load<uint32_t>(remote));
  pb.set(adsp_param_block_data::open_mode, kOpenRequest);
  pb.set(adsp_param_block_data::open_interval, 0);
  pb.set(adsp_param_block_data::open_maximum, 0);
  ctx.r[3] = result_word(s16(self.call_import(Import::PBControlSync, pb.address)));
}

VH_ROUTINE(NetADSPCloseConnection) {
  if (!shared_block_present(ctx)) return;
  Ref<adsp_connection_end> end{ctx.r[3]};
  uint8_t abort = uint8_t(u8(ctx.r[4]));
  Ref<adsp_param_block_data> pb = shared_block(kDspClose);
  pb.set(adsp_param_block_data::ccb_ref_num, end.get(adsp_connection_end::ccb_ref_num));
  pb.set(adsp_param_block_data::abort, abort);
  ctx.r[3] = result_word(s16(self.call_import(Import::PBControlSync, pb.address)));
}

// Listens for one incoming connection from anyone: the open runs on in the end's own block.
VH_ROUTINE(NetADSPWaitForConnection) {
  Ref<adsp_connection_end> end{ctx.r[3]};
  Ref<adsp_param_block_data> pb = end_block(end, kDspOpen);
  store<uint32_t>(pb.at(adsp_param_block_data::filter_address).address, 0);
  pb.set(adsp_param_block_data::open_mode, kOpenPassive);
  pb.set(adsp_param_block_data::open_interval, 0);
  pb.set(adsp_param_block_data::open_maximum, 0);
  ctx.r[3] = result_word(s16(self.call_import(Import::PBControlAsync, pb.address)));
}

// 1 once the passive open has made a connection (its remote address copied out when asked);
// 0 while it listens; a failed open is re-armed.
VH_ROUTINE(NetADSPCheckConnectionStatus) {
  Ref<adsp_connection_end> end{ctx.r[3]};
  uint32_t address_out = ctx.r[4];
  int16_t r = end_io_result(end);
  if (r == 0) {
    if (address_out != 0)
      store<uint32_t>(address_out,
                      load<uint32_t>(end.at(adsp_connection_end::param_block).at(adsp_param_block_data::remote_address).address));
    ctx.r[3] = 1;
    return;
  }
  if (r != kCallUnderWay) {
    self.call(dprintf, adsp_listen_error_format.address, int32_t(r));
    int16_t error = int16_t(s16(self.call(NetADSPWaitForConnection, end.address)));
    if (error != 0) self.call(dprintf, adsp_relisten_error_format.address, int32_t(error));
  }
  ctx.r[3] = 0;
}

// Writes *count bytes in one call, or nothing (answering the pending result) while the end's
// previous call is unfinished or failed.
VH_ROUTINE(NetADSPWrite) {
  Ref<adsp_connection_end> end{ctx.r[3]};
  uint32_t data = ctx.r[4], count = ctx.r[5];
  int16_t r = end_io_result(end);
  if (r != 0) {
    if (r == kCallUnderWay)
      self.call(dprintf, adsp_write_busy_format.address);
    else
      self.call(dprintf, adsp_write_error_format.address, int32_t(r));
    ctx.r[3] = result_word(r);
    return;
  }
  Ref<adsp_param_block_data> pb = end_block(end, kDspWrite);
  pb.set(adsp_param_block_data::request_count, load<uint16_t>(count));
  pb.set(adsp_param_block_data::data_pointer, data);
  pb.set(adsp_param_block_data::end_of_message, 1);
  pb.set(adsp_param_block_data::flush, 1);
  ctx.r[3] = result_word(s16(self.call_import(Import::PBControlSync, pb.address)));
}

// Reads *count bytes once the end's previous call has finished; *count becomes the number
// read, never more than was asked for.
VH_ROUTINE(NetADSPRead) {
  Ref<adsp_connection_end> end{ctx.r[3]};
  uint32_t data = ctx.r[4], count = ctx.r[5];
  if (end_io_result(end) == kCallUnderWay) {
    self.call(dprintf, adsp_read_wait_format.address);
    while (end_io_result(end) == kCallUnderWay) self.poll();
  }
  uint16_t wanted = load<uint16_t>(count);
  Ref<adsp_param_block_data> pb = end_block(end, kDspRead);
  pb.set(adsp_param_block_data::request_count, wanted);
  pb.set(adsp_param_block_data::data_pointer, data);
  int16_t result = int16_t(s16(self.call_import(Import::PBControlSync, pb.address)));
  if (result == 0) {
    uint16_t got = pb.get(adsp_param_block_data::actual_count);
    store<uint16_t>(count, got > wanted ? wanted : got);
  }
  ctx.r[3] = result_word(result);
}
