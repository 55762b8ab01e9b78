// What a peer sends over the stream connection: the input is the byte stream a gatherer or a
// server sends, played to the game over the test-only AppleTalk loopback. Its first byte
// chooses the side:
// - even: this machine joins; the rest is what the gatherer sends while it is gathered (the
//   identifier, then topologies), read by the join state's updates until the game starts, is
//   cancelled or the joining fails;
// - odd: this machine is player 1 of a running two-player game at a level change; the rest is
//   the physics model and the level sent by the server, received and loaded, then played.
// The seeds are a gathering that ends in the start, and the synthetic game's physics model
// and first level as the server sends them.
#include "game_fuzz.h"

#include "game/network/network.h"
#include "game/network/network_entry.h"
#include "game/network/ring.h"
#include "runtime/translated.h"
#include "support/appletalk_loopback.h"

namespace {

using game_fuzz::call;

std::vector<uint8_t> be16(int v) { return {uint8_t(uint16_t(v) >> 8), uint8_t(v)}; }
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

void put_pstring(uint32_t at, const char* s) {
  const size_t n = std::strlen(s);
  guest_write8(at, uint8_t(n));
  std::memcpy(guest_ptr(at + 1), s, n);
}

// The poll routine's interrupt-time work once: the loopback completes opens there.
void run_poll() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer - 8192;
  ctx.r[2] = kGameTocValue;
  poll_flag.store(1, std::memory_order_relaxed);
  poll_routine(ctx);
}

const LoopbackAddress kPeer{1, 20, 0x80};

// The loopback in place of the drivers and network play entered; false when it could not be.
bool enter(AppleTalkLoopback& loopback) {
  put_pstring(game::appletalk_driver_name.address, ".MPP");
  put_pstring(game::adsp_driver_name.address, ".DSP");
  loopback.install();
  return (call(game::NetEnter, {}) & 0xFF) != 0;
}

// The stream bytes of a block as send_stream_data sends it: its length, then 10,000-byte
// chunks.
void append_block(std::vector<uint8_t>& out, uint32_t block, uint32_t length) {
  append(out, be16(game::stream_type_block_length));
  append(out, be32(length));
  for (uint32_t offset = 0; offset < length; offset += game::kMaximumStreamPacketLength) {
    std::vector<uint8_t> chunk(game::kMaximumStreamPacketLength, 0);
    const uint32_t n = std::min<uint32_t>(length - offset, game::kMaximumStreamPacketLength);
    std::memcpy(chunk.data(), guest_ptr(block + offset), n);
    append(out, be16(game::stream_type_block_chunk));
    append(out, chunk);
  }
}

void write_seed(const std::string& name, const std::vector<uint8_t>& bytes) {
  const game_fuzz::fs::path out = game_fuzz::seed_folder();
  std::error_code ec;
  game_fuzz::fs::create_directories(out, ec);
  game_fuzz::write_host_file(out / name, bytes.data(), bytes.size());
}

// A topology as the gatherer sends it, with `ids` as its players.
std::vector<uint8_t> topology_packet(int tag, std::vector<int> ids) {
  std::vector<uint8_t> t(game::topology_data::kSize, 0);
  auto put = [&](size_t at, const std::vector<uint8_t>& v) { std::copy(v.begin(), v.end(), t.begin() + long(at)); };
  put(0, be16(tag));
  put(2, be16(int(ids.size())));
  put(4, be16(int(ids.size())));
  for (size_t i = 0; i < ids.size(); ++i) {
    const size_t e = 6 + game::net_player::kSize * i;
    put(e, be32(LoopbackAddress{1, uint8_t(20 + i), 0x40}.word()));
    put(e + 4, be32(LoopbackAddress{1, uint8_t(20 + i), 0x80}.word()));
    put(e + 8, be16(ids[i]));
  }
  std::vector<uint8_t> out = be16(game::stream_type_topology);
  append(out, t);
  return out;
}

void join(AppleTalkLoopback& loopback, const uint8_t* data, size_t size) {
  const uint32_t records = game_fuzz::harness().records;
  const uint32_t name = records + 1400, type = name + 40, info = type + 40;
  put_pstring(name, "Fuzz");
  put_pstring(type, "Vexhold");
  std::memset(guest_ptr(info), 0, 64);
  if ((call(game::NetGameJoin, {name, type, info, 50, 9}) & 0xFF) == 0) return;
  loopback.stream_send(std::vector<uint8_t>(data, data + size));
  // Each message comes on a connection of its own; at most as many as the bytes could hold.
  for (int step = 0; step < 64; ++step) {
    loopback.connect_from(kPeer);
    run_poll();
    const int16_t result = int16_t(call(game::NetUpdateJoinState, {}));
    if (result == game::net_state_starting || result == game::net_state_cancelled ||
        result == game::net_state_join_error)
      return;
  }
}

void change_level(AppleTalkLoopback& loopback, const uint8_t* data, size_t size) {
  if (!game_fuzz::start_new_game(0)) return;
  // Player 1 of two, the server being player 0.
  const uint32_t t = game::topology.get();
  guest_write16(t + 2, 2);
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t p = t + 6 + game::net_player::kSize * i;
    guest_write32(p, LoopbackAddress{1, uint8_t(i == 1 ? 10 : 20), 0x40}.word());
    guest_write32(p + 4, LoopbackAddress{1, uint8_t(i == 1 ? 10 : 20), 0x80}.word());
    guest_write16(p + 8, uint16_t(i));
  }
  game::net_local_identifier.set(1);
  call(game::NetUpdateTopology, {});
  call(game::NetSetServerIdentifier, {0});
  call(game::NetStreamWaitForConnection, {});
  loopback.stream_send(std::vector<uint8_t>(data, data + size));
  loopback.connect_from(kPeer);
  run_poll();
  const uint32_t entry = game_fuzz::harness().records + 1600;
  std::memset(guest_ptr(entry), 0, game::entry_point::kSize);
  // The level change as the game makes it in a network game: the level left, the level
  // received, every player recreated in it, then entered and its objects placed. The game
  // stays a local one, so that entering the map does not wait for the ring to start: no
  // server runs one here, and the ring has targets of its own.
  call(game::leaving_map, {0});
  if ((call(game::NetChangeMap, {entry}) & 0xFF) == 0) return;
  call(game::recreate_players_for_new_level, {0, 0});
  game::world().set(game::world_state_data::level_number, game::load<int16_t>(entry));
  if ((call(game::entering_map, {}) & 0xFF) == 0) return;
  call(game::place_initial_objects, {});
  call(game::initialize_control_panels_for_level, {});
  game::world().set(game::world_state_data::level_number, game::load<int16_t>(entry));
  call(game::start_game, {uint32_t(game::kLocalGame), 0});
  game::input_controller_active.set(0);
  game_fuzz::play(8, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  if (game_fuzz::seed_folder().empty()) return 0;
  // A gathering: the identifier, a topology with a player added, then the start.
  std::vector<uint8_t> gathered{0};
  append(gathered, be16(game::stream_type_identifier));
  append(gathered, be16(5));
  append(gathered, topology_packet(game::topology_tag_new_player, {0, 5}));
  append(gathered, topology_packet(game::topology_tag_start, {0, 8, 5}));
  write_seed("gathered and started", gathered);
  // A level change: the server's physics model and its first level.
  game_fuzz::run_in_child([] {
    const uint32_t records = game_fuzz::harness().records;
    const uint32_t length = records + 1500, entry = records + 1600;
    std::memset(guest_ptr(entry), 0, game::entry_point::kSize);
    const uint32_t physics = call(game::get_network_physics_buffer, {length});
    const uint32_t level = call(game::get_map_for_net_transfer, {entry});
    if (physics == 0 || level == 0) return;
    std::vector<uint8_t> sent{1};
    append_block(sent, physics, game::load<uint32_t>(length));
    append_block(sent, level, call(game::get_net_map_data_length, {level}));
    write_seed("level change", sent);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  game_fuzz::run_in_child([data, size] {
    AppleTalkLoopback loopback;
    if (!enter(loopback)) return;
    if ((data[0] & 1) == 0)
      join(loopback, data + 1, size - 1);
    else
      change_level(loopback, data + 1, size - 1);
  });
  return 0;
}
