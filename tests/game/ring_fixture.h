// A fixture for the ring protocol and the joining over the test-only loopback: network play
// entered for real, a test clock that drives TickCount and the Time Manager, the keys and
// the action queues stood in for (each sampled word is a new number; each player's queue
// is a host list), and helpers that build and read the wire format.
#pragma once
#include <cstring>
#include <vector>

#include "game/network/ring.h"
#include "platform/platform.h"
#include "runtime/timer.h"
#include "support/loopback_fixture.h"

namespace ring_test {

inline uint64_t now_us = 0;
inline uint64_t step_us = 0;  // added at every reading of the millisecond clock
inline uint64_t ms_clock() {
  uint64_t t = now_us / 1000;
  now_us += step_us;
  return t;
}
inline uint64_t us_clock() { return now_us; }

// A ring packet as it travels.
struct Packet {
  int32_t time = 0;
  int16_t required = 0;
  std::vector<int16_t> counts;
  uint8_t type = 2;
  uint8_t server = 0;
  std::vector<uint32_t> flags;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(24, 0);
    auto put16 = [&](size_t at, uint16_t v) {
      b[at] = uint8_t(v >> 8);
      b[at + 1] = uint8_t(v);
    };
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(uint32_t(time) >> (24 - 8 * i));
    put16(4, uint16_t(required));
    for (size_t i = 0; i < 8; ++i) put16(6 + 2 * i, i < counts.size() ? uint16_t(counts[i]) : 0);
    b[22] = type;
    b[23] = server;
    for (uint32_t f : flags)
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(f >> (24 - 8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(0);
    return b;
  }
  static Packet read(const uint8_t* p, size_t length, int players) {
    auto get16 = [&](size_t at) { return int16_t(uint16_t(p[at] << 8 | p[at + 1])); };
    auto get32 = [&](size_t at) { return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3]; };
    Packet k;
    k.time = int32_t(get32(0));
    k.required = get16(4);
    int words = 0;
    for (int i = 0; i < players; ++i) {
      k.counts.push_back(get16(6 + 2 * size_t(i)));
      if (k.counts.back() > 0) words += k.counts.back();
    }
    k.type = p[22];
    k.server = p[23];
    for (int i = 0; i < words && 24 + 4 * size_t(i) + 4 <= length; ++i) k.flags.push_back(get32(24 + 4 * size_t(i)));
    return k;
  }
};

// A datagram's sequence, tag and payload.
inline std::vector<uint8_t> datagram(int32_t sequence, int16_t tag, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> d{uint8_t(uint32_t(sequence) >> 24), uint8_t(uint32_t(sequence) >> 16),
                         uint8_t(uint32_t(sequence) >> 8), uint8_t(sequence), uint8_t(uint16_t(tag) >> 8),
                         uint8_t(tag)};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}
inline int32_t sequence_of(const LoopbackDatagram& d) {
  return int32_t(uint32_t(d.data[0]) << 24 | uint32_t(d.data[1]) << 16 | uint32_t(d.data[2]) << 8 | d.data[3]);
}
inline int16_t tag_of(const LoopbackDatagram& d) { return int16_t(uint16_t(d.data[4] << 8 | d.data[5])); }

}  // namespace ring_test

class RingTest : public LoopbackTest {
 protected:
  std::vector<std::vector<uint32_t>> queued = std::vector<std::vector<uint32_t>>(8);  // per player
  uint32_t next_key = 0x1000;
  Recorded* alert = nullptr;

  void SetUp() override {
    LoopbackTest::SetUp();
    ring_test::now_us = 1000000000;
    ring_test::step_us = 0;
    platform::set_clocks(ring_test::ms_clock, ring_test::us_clock);
    timer_reset();
    set_toc_slot(29952, 18);  // the lossy handlers
    set_toc_slot(29964, 72);  // the local queue
    record(game::atexit, 0);
    alert = &record(game::alert_user, 0);
    stand_in(game::parse_keymap, [this](GuestContext& c) { guest_write32(c.r[3], next_key++); });
    stand_in(game::process_action_flags, [this](GuestContext& c) {
      int16_t player = int16_t(c.r[3]), n = int16_t(c.r[5]);
      for (int16_t k = 0; k < n; ++k) queued.at(size_t(player)).push_back(guest_read32(c.r[4] + 4u * uint32_t(k)));
    });
    ASSERT_EQ(call(game::NetEnter), 1u);
  }
  void TearDown() override {
    loopback.on_poll = nullptr;
    timer_reset();
    platform::set_clocks(nullptr, nullptr);
    LoopbackTest::TearDown();
  }

  // This machine's DDP address, and that of peer i.
  LoopbackAddress local() const { return {1, 10, uint8_t(game::ddp_socket.get())}; }
  static LoopbackAddress peer(int i) { return {1, uint8_t(20 + i), 0x40}; }

  // A ring of `count` players in topology order, this machine at `index`; player i has
  // identifier i.
  void make_ring(int16_t count, int16_t index) {
    uint32_t t = game::topology.get();
    guest_write16(t + 2, uint16_t(count));
    for (int16_t i = 0; i < count; ++i) {
      uint32_t p = t + 6 + 140u * uint32_t(i);
      guest_write32(p, (i == index ? local() : peer(i)).word());
      guest_write32(p + 4, LoopbackAddress{1, uint8_t(i == index ? 10 : 20 + i), 0x80}.word());
      guest_write16(p + 8, uint16_t(i));
    }
    game::net_local_identifier.set(index);
    call(game::NetUpdateTopology);
  }

  game::Ref<game::net_globals_data> g() const { return game::Ref<game::net_globals_data>{game::net_globals.get()}; }
  game::Ref<game::local_queue_data> q() const { return game::Ref<game::local_queue_data>{game::local_queue.address()}; }

  // A datagram from player `from` reaches the handler at the next poll.
  void deliver(int from, const std::vector<uint8_t>& data, uint8_t type = 69) {
    loopback.deliver({peer(from), local(), type, data});
  }
  void deliver_now(int from, const std::vector<uint8_t>& data, uint8_t type = 69) {
    deliver(from, data, type);
    run_poll();
  }
  // Datagrams sent to player `to` from index `first` of loopback.sent on.
  std::vector<LoopbackDatagram> sent_to(int to, size_t first = 0) const {
    std::vector<LoopbackDatagram> out;
    for (size_t i = first; i < loopback.sent.size(); ++i)
      if (loopback.sent[i].destination == peer(to)) out.push_back(loopback.sent[i]);
    return out;
  }
  // Moves the clock and runs due tasks, one poll per step.
  void advance(uint32_t ms, uint32_t step_ms = 1) {
    for (uint32_t done = 0; done < ms; done += step_ms) {
      ring_test::now_us += uint64_t(step_ms) * 1000;
      run_poll();
    }
  }
  uint32_t ticks() const { return uint32_t(ring_test::now_us / 1000 * 60 / 1000); }
};
