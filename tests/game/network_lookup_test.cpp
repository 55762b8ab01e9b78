// Finding players by name over the test-only loopback's name table: the sorted list with
// its ageing, the registered name, and the zone list with its pop-up menu.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/network/network_entry.h"
#include "game/shell/shell.h"
#include "presentation/cursor.h"
#include "runtime/registry.h"
#include "support/loopback_fixture.h"
#include "toolbox/menu.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;

// A linear search of the import table. A name that is not in it fails the test but still returns
// 0, so any count read afterwards belongs to import 0.
uint32_t import_index(const char* name) {
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (std::strcmp(import_names[i], name) == 0) return i;
  ADD_FAILURE() << name;
  return 0;
}
// Tests take a reading before the step under test and compare against it, so that calls made
// during set-up do not matter.
uint32_t calls_of(const char* name) { return import_call_count(import_index(name)); }

// Copies exactly the bytes of s and adds no terminator. A caller that needs a C string has to
// count the zero byte into the length.
void put_bytes(uint32_t a, const std::string& s) { std::memcpy(guest_ptr(a), s.data(), s.size()); }
// Needs s.size() + 1 bytes at the address, and a length above 255 would wrap in the length byte.
// The address comes back so that the call can stand inside an argument list.
uint32_t put_pstring(uint32_t a, const std::string& s) {
  guest_write8(a, uint8_t(s.size()));
  put_bytes(a + 1, s);
  return a;
}
std::string pstring(uint32_t a) { return std::string(reinterpret_cast<const char*>(guest_ptr(a + 1)), guest_read8(a)); }

// What the list-change routine heard: (inserted, index).
std::vector<std::pair<int, int>> g_changes;
void list_changed(GuestContext& c) {
  vh_enter(c, GameTest::kTestCode);
  // The flag is taken from the low byte of its register and the index from the low 16 bits with
  // their sign, so stray upper bits cannot upset a comparison.
  g_changes.emplace_back(int(c.r[3] & 0xFF), int(int16_t(c.r[4])));
}

// The type is the base "vexhold" with version 9 appended, which is what open() looks for. An
// entity of another type, such as "othergame1", must not reach the list.
LoopbackEntity peer(const std::string& object, LoopbackAddress a) { return {object, "vexhold9", "*", a}; }

class LookupTest : public LoopbackTest {
 protected:
  uint32_t update_proc = 0;

  void SetUp() override {
    LoopbackTest::SetUp();
    // The length 5 covers the four characters and the terminating zero, as the 3 does for "%d".
    // The two-byte strings further down are Pascal strings instead: a length byte of 1 and one
    // character.
    put_bytes(toc_address(21274), std::string("%s%d", 5));
    put_bytes(toc_address(21268), std::string("%d", 3));
    put_bytes(toc_address(21245), std::string("%d", 3));
    put_bytes(toc_address(28651), std::string("%d", 3));
    put_bytes(toc_address(28648), std::string("\x01*", 2));
    guest_write8(toc_address(28652), 0);
    put_bytes(toc_address(28684), std::string("\x01x", 2));
    set_toc_slot(31060, 206);  // the QuickDraw globals
    menu_reset_for_tests();
    cursor_reset_for_tests();
    add_routine(kTestCode, list_changed, "list_changed");
    update_proc = new_vector(kTestCode);
    // The vector is a global shared by the tests in this file, so changes heard in an earlier test
    // would otherwise still be in it.
    g_changes.clear();
  }
  void TearDown() override {
    menu_reset_for_tests();
    cursor_reset_for_tests();
    LoopbackTest::TearDown();
  }

  // Starts the first lookup with "=" for any object name and "*" for the local zone, the usual NBP
  // wildcards. The base type and the version 9 are passed separately. A filter of 0 lists each
  // matching entity.
  uint32_t open(uint32_t filter = 0) {
    uint32_t object = put_pstring(new_global(4), "=");
    uint32_t zone = put_pstring(new_global(4), "*");
    return call(NetLookupOpen, {object, put_cstring("vexhold"), zone, 9, update_proc, filter});
  }
  // One pass of the gather dialog's filter once the running lookup has finished.
  void update() {
    // The poll has to come first, because it lets the running lookup finish. The update then takes
    // its replies and starts the next lookup, so a change to the peers shows up one update late.
    run_poll();
    call(NetLookupUpdate);
  }
  // The list: each entry's object name and address.
  std::vector<std::pair<std::string, LoopbackAddress>> listed() {
    std::vector<std::pair<std::string, LoopbackAddress>> out;
    for (int i = 0; i < lookup_entity_count.get(); ++i) {
      // Entries are 108 bytes apart. The object name is a Pascal string at 0, the type is at 34,
      // the address is at 102 and the 16-bit age is at 106.
      uint32_t e = lookup_entities.get() + 108u * uint32_t(i);
      out.emplace_back(pstring(e), LoopbackAddress::from_word(guest_read32(e + 102)));
    }
    return out;
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> out;
    for (auto& [name, address] : listed()) out.push_back(name);
    return out;
  }
};

// Network, node and socket. kA4 differs from kA1 in the network alone, which lets two players
// called Bob count as two entries.
const LoopbackAddress kA1{1, 31, 0x81}, kA2{1, 32, 0x81}, kA3{1, 33, 0x81}, kA4{2, 31, 0x81};

TEST_F(LookupTest, RepliesAreListedInNameOrderOncePerAddress) {
  loopback.peer_entities = {peer("Bob", kA1), peer("Alice", kA2), peer("Carl", kA3), peer("Bob", kA4),
                            {"Other", "othergame1", "*", {1, 40, 0x81}}};
  EXPECT_EQ(open(), 0u);
  EXPECT_EQ(loopback.lookup_overreport, 0);
  // Read after open(), which has already started the first lookup, so only later lookups show as a
  // difference.
  uint32_t lookups = calls_of("PLookupName");
  call(NetLookupUpdate);
  EXPECT_EQ(calls_of("PLookupName"), lookups) << "nothing while the lookup runs";
  EXPECT_TRUE(listed().empty());

  update();
  using Entry = std::pair<std::string, LoopbackAddress>;
  EXPECT_EQ(listed(), (std::vector<Entry>{{"Alice", kA2}, {"Bob", kA1}, {"Bob", kA4}, {"Carl", kA3}}));
  // Replies come as Bob, Alice, Carl, Bob. Bob goes in at 0, Alice before him at 0, Carl at the
  // end at 2, and the second Bob behind the first, also at 2. Equal names therefore keep their
  // order of arrival.
  EXPECT_EQ(g_changes, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {1, 2}, {1, 2}}));
  EXPECT_EQ(calls_of("PLookupName"), lookups + 1) << "the next lookup started";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int16_t(guest_read16(lookup_entities.get() + 108u * uint32_t(i) + 106)), 3);

  // Seen again: nothing changes, the ages are back at 3.
  g_changes.clear();
  update();
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"Alice", "Bob", "Bob", "Carl"}));
  EXPECT_TRUE(g_changes.empty());

  uint32_t address = new_global(4), name = new_global(102);
  call(NetLookupInformation, {2, address, name});
  EXPECT_EQ(LoopbackAddress::from_word(guest_read32(address)), kA4);
  EXPECT_EQ(pstring(name), "Bob");
  EXPECT_EQ(pstring(name + 34), "vexhold9");
  // An address pointer of 0 is allowed, and the name is still filled in.
  call(NetLookupInformation, {3, 0, name});
  EXPECT_EQ(pstring(name), "Carl");
}

// Zed's address y answers as Bob from the second lookup on. Bob sorts before Zed and gets an entry
// of his own at index 1, while Zed is no longer seen. With an age of 3, Zed outlasts three updates
// without a sighting and goes at the fourth.
TEST_F(LookupTest, AKnownAddressBehindALaterNameIsListedAgainAndTheOldEntryAgesOut) {
  const LoopbackAddress x{1, 1, 0x81}, y{1, 2, 0x81}, z{1, 3, 0x81};
  // A lookup answers with the names as they were when it started.
  loopback.peer_entities = {peer("Ann", x), peer("Mia", z), peer("Zed", y)};
  open();
  loopback.peer_entities = {peer("Ann", x), peer("Mia", z), peer("Bob", y)};
  update();  // the last sighting of "Zed"
  g_changes.clear();
  update();
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"Ann", "Bob", "Mia", "Zed"}));
  EXPECT_EQ(g_changes, (std::vector<std::pair<int, int>>{{1, 1}}));
  update();
  update();
  EXPECT_EQ(listed_names().size(), 4u) << "still there at the third update after";
  g_changes.clear();
  update();
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"Ann", "Bob", "Mia"}));
  EXPECT_EQ(g_changes, (std::vector<std::pair<int, int>>{{0, 3}}));
}

TEST_F(LookupTest, AFullListTakesNoNewEntityAndNoReplyPastTheFortyAskedFor) {
  std::vector<LoopbackEntity> many;
  for (int i = 0; i < 45; ++i) {
    // Names run downwards from P44 at i = 0 to P00 at i = 44. The first 40 replies are thus P44 to
    // P05, and the sorted list must begin with P05 and end with P44.
    std::string object = "P" + std::to_string((44 - i) / 10) + std::to_string((44 - i) % 10);
    many.push_back(peer(object, {1, uint8_t(100 + i), 0x81}));
  }
  loopback.peer_entities = many;
  loopback.lookup_overreport = 200;  // a network that claims more replies than it holds
  open();
  loopback.peer_entities = {peer("A", {3, 1, 0x81}), peer("B", {3, 2, 0x81})};  // for the next lookup
  uint32_t extracts = calls_of("NBPExtract");
  update();
  EXPECT_EQ(calls_of("NBPExtract") - extracts, 40u);
  ASSERT_EQ(lookup_entity_count.get(), 40);
  EXPECT_EQ(listed_names().front(), "P05");
  EXPECT_EQ(listed_names().back(), "P44");

  g_changes.clear();
  // A and B would sort ahead of P05 but find no free entry. The 40 listed players were not seen
  // this time, yet their ages have not run out, so none of them leaves either.
  update();
  EXPECT_EQ(lookup_entity_count.get(), 40);
  EXPECT_TRUE(g_changes.empty());
  EXPECT_EQ(listed_names().front(), "P05");
}

TEST_F(LookupTest, TheFilterDropsPlayersAlreadyInTheGame) {
  uint32_t t = new_global(topology_data::kSize);
  topology.set(t);
  guest_write16(t + 2, 1);
  guest_write32(t + 6 + 4, kA2.word());  // the gatherer's own stream address
  loopback.peer_entities = {peer("Bob", kA1), peer("Alice", kA2)};
  // Alice's address is the one stored in the topology, so the filter turns her down and only Bob
  // is listed.
  open(net_entity_not_in_game_vector.vector());
  update();
  EXPECT_EQ(listed_names(), std::vector<std::string>{"Bob"});
}

TEST_F(LookupTest, CloseKillsTheLookupBeforeFreeingIt) {
  // PKillNBP notes the block it was given.
  static uint32_t killed;
  static ToolboxHandler kill;
  killed = 0;
  kill = handler_registry().at("PKillNBP");
  handler_registry()["PKillNBP"] = [](GuestContext& c) {
    // The replacement has no captures, so what it shares with the test must be static. It notes
    // the word at offset 28 before passing the call on to the saved handler.
    killed = guest_read32(c.r[3] + 28);
    kill(c);
  };
  bind_imports();

  uint32_t kills = calls_of("PKillNBP"), released = calls_of("DisposePtr");
  call(NetLookupClose);
  // Both counters can only grow, so an unchanged sum shows that neither call was made.
  EXPECT_EQ(calls_of("PKillNBP") + calls_of("DisposePtr"), kills + released) << "nothing open";

  open();
  // Has to be read before the close, which sets the global back to 0.
  uint32_t block = lookup_param_block.get();
  call(NetLookupClose);
  EXPECT_EQ(calls_of("PKillNBP"), kills + 1);
  EXPECT_EQ(killed, block) << "the kill names the lookup's block";
  EXPECT_EQ(calls_of("DisposePtr"), released + 5);
  EXPECT_EQ(lookup_param_block.get(), 0u);
  // Puts the saved handler back and binds again, so that later tests in the same process do not
  // run through the replacement.
  handler_registry()["PKillNBP"] = kill;
  bind_imports();
}

TEST_F(LookupTest, RegisteredNameTakesTheTypeAndVersion) {
  uint32_t type = put_pstring(new_global(12), "vexhold");
  EXPECT_EQ(call(NetUnRegisterName), 0u) << "nothing registered";

  // Arguments are the object name, the type base, the version and the socket. Version 9 makes
  // "vexhold9" and version 12 below makes "vexhold12", built apart from the caller's string.
  EXPECT_EQ(call(NetRegisterName, {put_pstring(new_global(8), "Ann"), type, 9, 0x90}), 0u);
  ASSERT_EQ(loopback.registered.size(), 1u);
  EXPECT_EQ(loopback.registered[0].object, "Ann");
  EXPECT_EQ(loopback.registered[0].type, "vexhold9");
  EXPECT_EQ(loopback.registered[0].zone, "*");
  EXPECT_EQ(loopback.registered[0].address, (LoopbackAddress{1, 10, 0x90}));
  EXPECT_EQ(pstring(type), "vexhold") << "the caller's type base is left alone";
  EXPECT_EQ(call(NetUnRegisterName), 0u);
  EXPECT_TRUE(loopback.registered.empty());
  EXPECT_EQ(registered_name_entry.get(), 0u);

  // No name given and no owner name: the game's default name.
  EXPECT_EQ(call(NetRegisterName, {0, type, 12, 0x91}), 0u);
  ASSERT_EQ(loopback.registered.size(), 1u);
  EXPECT_EQ(loopback.registered[0].object, "");
  EXPECT_EQ(loopback.registered[0].type, "vexhold12");
}

TEST_F(LookupTest, WithoutAppleTalkEveryCallFailsQuietly) {
  loopback.remove();
  Recorded& debug = record(dprintf, 0);
  EXPECT_EQ(int32_t(call(NetLookupOpen, {put_pstring(new_global(4), "="), put_cstring("vexhold"),
                                        put_pstring(new_global(4), "*"), 9, update_proc, 0})),
            -97);
  call(NetLookupUpdate);
  EXPECT_EQ(lookup_entity_count.get(), 0);
  ASSERT_EQ(debug.calls.size(), 1u);
  EXPECT_EQ(debug.calls[0].r[3], toc_address(21245));
  EXPECT_EQ(int32_t(debug.calls[0].r[4]), -97);
  EXPECT_EQ(int32_t(call(NetRegisterName, {0, put_pstring(new_global(12), "vexhold"), 9, 0x90})), -97);
  EXPECT_EQ(int32_t(call(NetUnRegisterName)), -97);
  call(NetLookupClose);
  EXPECT_EQ(lookup_param_block.get(), 0u);
  // One message came from the failed open and one comes from the close. The update and the two
  // name calls in between print nothing, or the count would be higher.
  EXPECT_EQ(debug.calls.size(), 2u) << "the kill's answer is shown too";
}

// ---- zones

class ZoneTest : public LookupTest {
 protected:
  uint32_t menu = 0, item = 0;
  void SetUp() override {
    LookupTest::SetUp();
    GuestContext c{};
    c.r[3] = 200;
    c.r[4] = put_pstring(new_global(8), "Zones");
    // Calls the handler directly with a context of its own: menu ID and title go in through r3 and
    // r4, and the new menu comes back in r3.
    handler_registry().at("NewMenu")(c);
    menu = c.r[3];
    item = new_global(2);
  }
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (const MenuItemData& i : parse_menu_items(menu)) out.push_back(i.text);
    return out;
  }
  // Menu items count from 1 while the parsed vector counts from 0. An item number outside the menu
  // throws from at().
  uint8_t mark(size_t n) { return parse_menu_items(menu).at(n - 1).mark; }
};

TEST_F(ZoneTest, ThePopUpListsTheZonesSortedWithTheLocalOneChecked) {
  append_menu_items(menu, "old;older");
  loopback.zones = {"Zulu", "Alpha", "Mike"};
  loopback.local_zone = "Mike";
  loopback.zones_per_reply = 2;
  EXPECT_EQ(call(NetGetZonePopupMenu, {menu, item}), 0u);
  EXPECT_EQ(items(), (std::vector<std::string>{"Alpha", "Mike", "Zulu"}));
  EXPECT_EQ(guest_read16(item), 2u);
  EXPECT_NE(mark(2), 0);
  EXPECT_EQ(mark(1) | mark(3), 0);
  // Three zones at two per reply take two requests, and asking for the local zone makes the third.
  EXPECT_EQ(loopback.zone_requests, 3u) << "two list replies and the local zone";
}

TEST_F(ZoneTest, OneZoneLeavesThePopUpEmpty) {
  loopback.zones = {"Home"};
  loopback.local_zone = "Home";
  EXPECT_EQ(call(NetGetZonePopupMenu, {menu, item}), 0u);
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(guest_read16(item), 1u);
}

TEST_F(ZoneTest, WithoutTheZoneDriverThePopUpStaysEmpty) {
  guest_write16(item, 0);
  EXPECT_EQ(int32_t(call(NetGetZonePopupMenu, {menu, item})), -28);
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(guest_read16(item), 1u) << "raised by one in every case";
}

TEST_F(ZoneTest, LongNamesAreCutToTheirSlots) {
  loopback.zones = {std::string(40, 'L'), "B", "C"};
  loopback.local_zone = "C";
  uint32_t names = new_global(33 * 4), count = new_global(2), local = new_global(2);
  // Only three slots of 33 bytes are offered. The fourth is filled with 0xEE, so a write past 3 *
  // 33 = 99 would show.
  std::memset(guest_ptr(names), 0xEE, 33 * 4);
  EXPECT_EQ(call(NetGetZoneList, {names, 3, count, local}), 0u);
  ASSERT_EQ(guest_read16(count), 3u);
  EXPECT_EQ(pstring(names), "B");
  EXPECT_EQ(pstring(names + 33), "C");
  EXPECT_EQ(pstring(names + 66), std::string(32, 'L'));
  EXPECT_EQ(guest_read8(names + 99), 0xEE) << "nothing written past the last slot";
  // The index counts from 0 here: B is 0 and C is 1. The pop-up call reports the item number
  // instead, which is one higher.
  EXPECT_EQ(guest_read16(local), 1u);

  // The maximum is kept.
  loopback.zones = {"D", "C", "B", "A"};
  EXPECT_EQ(call(NetGetZoneList, {names, 2, count, local}), 0u);
  EXPECT_EQ(guest_read16(count), 2u);
  // The limit of 2 applies before sorting. D and C arrive first and are kept, then sorted to C, D,
  // while B and A are dropped although they would sort ahead.
  EXPECT_EQ(pstring(names), "C");
  EXPECT_EQ(pstring(names + 33), "D");
}

}  // namespace

}  // namespace VH_TEST_UNIT
