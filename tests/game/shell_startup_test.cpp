// The game's start: main, the start-up sequence, the machine facts, the Apple-event
// handlers and their check, and the checks of the machine.
#include <cstring>

#include "shell_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using game::system_information_data;

namespace {

// The parameter is an array of five characters, four and the closing zero, so a literal of another
// length does not compile.
constexpr uint32_t fourcc(const char (&s)[5]) { return game::four_cc(s); }

// Names of the imports traced here.
#define VH_TRACED_NAME(name) constexpr char k_##name[] = #name;
// Each line defines an array k_ plus the name, holding the name as text, for use as the template
// argument of trace_import.
VH_TRACED_NAME(MaxApplZone)
VH_TRACED_NAME(MoreMasters)
VH_TRACED_NAME(InitGraf)
VH_TRACED_NAME(InitFonts)
VH_TRACED_NAME(InitWindows)
VH_TRACED_NAME(InitMenus)
VH_TRACED_NAME(TEInit)
VH_TRACED_NAME(InitDialogs)
VH_TRACED_NAME(InitCursor)
VH_TRACED_NAME(GetCursor)
VH_TRACED_NAME(SetCursor)
VH_TRACED_NAME(TickCount)
VH_TRACED_NAME(GetDateTime)
VH_TRACED_NAME(AEInstallEventHandler)
#undef VH_TRACED_NAME

// ---- Toolbox stood in through the registry ----
struct GestaltAnswer {
  // err is what Gestalt returns. response counts only when err is 0; otherwise fake_gestalt does
  // not write it.
  int16_t err;
  uint32_t response;
};
std::map<uint32_t, GestaltAnswer> g_gestalt;  // selectors answered here; others as the Toolbox does
uint32_t g_appl_limit = 0, g_appl_zone = 0;
int32_t g_free_mem = 0;
uint32_t g_free_mem_step = 0;  // FreeMem answers one less each time by this much

// The selector comes in r3 and the address for the response in r4; the result goes back in r3. A
// selector missing from g_gestalt goes to the handler saved in originals, so stand_in_gestalt must
// have run first.
void fake_gestalt(GuestContext& c) {
  note("Gestalt", c);
  auto it = g_gestalt.find(c.r[3]);
  if (it == g_gestalt.end()) return originals.at("Gestalt")(c);
  // On an error the caller's variable keeps what it held, so a routine that ignored the error
  // would not find the response here.
  if (it->second.err == 0) guest_write32(c.r[4], it->second.response);
  // The result is a signed 16-bit code and is widened with its sign: -5551 fills the whole
  // register as a negative number.
  c.r[3] = uint32_t(int32_t(it->second.err));
}
void fake_appl_limit(GuestContext& c) { c.r[3] = g_appl_limit; }
void fake_appl_zone(GuestContext& c) { c.r[3] = g_appl_zone; }
void fake_free_mem(GuestContext& c) {
  note("FreeMem", c);
  // The current value is answered first and lowered afterwards, so the first reading is exactly
  // what the test has set.
  c.r[3] = uint32_t(g_free_mem);
  g_free_mem -= int32_t(g_free_mem_step);
}
// NewPtr's block comes back filled with 0xEE, so that bytes never written show.
void filled_new_ptr(GuestContext& c) {
  // The size has to be saved, because the real NewPtr replaces it in r3 with the address of the
  // block.
  uint32_t size = c.r[3];
  originals.at("NewPtr")(c);
  std::memset(guest_ptr(c.r[3]), 0xEE, size);
}

struct StartupTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    g_gestalt.clear();
    g_free_mem_step = 0;
  }
  void stand_in_gestalt() {
    // Saved before it is replaced. In the other order, or on a second call in the same test,
    // originals would hold fake_gestalt itself, which would call itself without end for a selector
    // not in the map.
    originals["Gestalt"] = handler_registry().at("Gestalt");
    replace_handler("Gestalt", fake_gestalt);
  }
  void stand_in_partition(int32_t size) {
    g_appl_zone = 0x00300000;
    // The partition is the distance from the zone to the limit. A negative size wraps to a limit
    // below the zone, and the signed difference is again the size.
    g_appl_limit = g_appl_zone + uint32_t(size);
    replace_handler("GetApplLimit", fake_appl_limit);
    replace_handler("ApplicationZone", fake_appl_zone);
  }
  void stand_in_free_mem(int32_t bytes) {
    // The value stays the same from call to call unless the test also sets g_free_mem_step.
    g_free_mem = bytes;
    replace_handler("FreeMem", fake_free_mem);
  }
  void fill_new_ptr() {
    // The real NewPtr is saved first, because filled_new_ptr needs it to make the block.
    originals["NewPtr"] = handler_registry().at("NewPtr");
    replace_handler("NewPtr", filled_new_ptr);
  }
  // The ten bytes of the record made by initialize_system_information.
  std::vector<uint8_t> facts() const {
    // The pointer word is read anew each time, so the bytes are those of the record it names now.
    // They are copied and do not change with a later run.
    uint32_t p = guest_read32(toc_address(16208));
    return std::vector<uint8_t>(guest_ptr(p), guest_ptr(p) + 10);
  }
};

TEST_F(StartupTest, MachineFactsWithThisToolboxLeaveTheStateRecordAlone) {
  // With the driver failing, the network byte is expected to be 0.
  record(game::NetDDPOpen, uint32_t(-1));  // the network driver does not open
  fill_new_ptr();
  // The state record lies 100 bytes below the facts' pointer word: fill it with a pattern.
  std::memset(guest_ptr(toc_address(16308)), 0xA5, 24);
  call(game::initialize_system_information);
  // The state record begins at 0x0110404C, and 100 bytes on is 0x011040B0.
  EXPECT_EQ(toc_address(16208), 0x011040B0u);
  uint32_t block = guest_read32(toc_address(16208));
  EXPECT_GE(block, kApplicationHeapStart) << "the record is a NewPtr block of the heap";
  // In order the bytes are system 7, Apple events, network, 680x0, 68040, PowerPC, and the
  // partition above 7680000, 6656000 and 5632000 bytes, as the tests below check them one by one.
  EXPECT_EQ(facts(), (std::vector<uint8_t>{1, 1, 0, 0, 0, 1, 1, 1, 1, 0xEE})) << "byte 9 is never written";
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(guest_read8(toc_address(16308) + i), 0xA5) << "state record byte " << i;
}

TEST_F(StartupTest, PartitionSizeIsComparedSignedAndStrictly) {
  record(game::NetDDPOpen, uint32_t(-1));
  fill_new_ptr();
  struct Case {
    int32_t size;
    uint8_t over_7680000, over_6656000, over_5632000;
  };
  // Each bound is tried at its own value, which does not count, and at one more, which does. Read
  // as unsigned, -8000000 would be 4286967296 and would pass all three.
  const Case cases[] = {
      {5632000, 0, 0, 0}, {5632001, 0, 0, 1}, {6656000, 0, 0, 1}, {6656001, 0, 1, 1},
      {7680000, 0, 1, 1}, {7680001, 1, 1, 1}, {-8000000, 0, 0, 0},  // a limit below the zone
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    stand_in_partition(k.size);
    // Run anew for each case; facts() then follows the pointer word to the record of this run.
    call(game::initialize_system_information);
    std::vector<uint8_t> f = facts();
    EXPECT_EQ(f[6], k.over_7680000);
    EXPECT_EQ(f[7], k.over_6656000);
    EXPECT_EQ(f[8], k.over_5632000);
  }
}

TEST_F(StartupTest, ProcessorFromTheNativeTypeElseFromTheProcessorType) {
  record(game::NetDDPOpen, uint32_t(-1));
  fill_new_ptr();
  stand_in_gestalt();
  // Gestalt's code for a selector it does not know. It makes the routine turn from the native type
  // to the processor type.
  constexpr int16_t kUndefined = -5551;
  struct Case {
    GestaltAnswer cput, proc;
    uint8_t m68k, m68040, powerpc;
    bool asks_proc;
  };
  // Native types 1, 4 and 5 count as 680x0 and 0, 6, 0x104 and 0xFFFFFFFF as PowerPC. In most of
  // these cases the processor type would answer 5, the 68040, so a byte 4 of 0 shows that it was
  // not used. If both selectors fail, a 680x0 is assumed.
  const Case cases[] = {
      {{0, 5}, {0, 3}, 1, 1, 0, false},       // the native type answering 5 marks a 68040
      {{0, 1}, {0, 5}, 1, 0, 0, false},       {{0, 4}, {0, 5}, 1, 0, 0, false},
      {{0, 0}, {0, 5}, 0, 0, 1, false},       {{0, 6}, {0, 5}, 0, 0, 1, false},
      {{0, 0x104}, {0, 5}, 0, 0, 1, false},   {{0, 0xFFFFFFFF}, {0, 5}, 0, 0, 1, false},
      {{kUndefined, 0}, {0, 5}, 1, 1, 0, true}, {{kUndefined, 0}, {0, 2}, 1, 0, 0, true},
      {{kUndefined, 0}, {kUndefined, 0}, 1, 0xEE, 0, true},  // +4 is not written
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "cput " << k.cput.err << "/" << k.cput.response << " proc " << k.proc.err
                                    << "/" << k.proc.response);
    // Only these two selectors are answered by the test; the others still get the Toolbox's
    // answer.
    g_gestalt[fourcc("cput")] = k.cput;
    g_gestalt[fourcc("proc")] = k.proc;
    trace.clear();
    call(game::initialize_system_information);
    std::vector<uint8_t> f = facts();
    EXPECT_EQ(f[3], k.m68k);
    EXPECT_EQ(f[4], k.m68040);
    EXPECT_EQ(f[5], k.powerpc);
    // The first argument noted for Gestalt is the selector, so the trace tells whether the
    // processor type was asked for at all.
    bool asked_proc = false;
    for (const Call& c : trace) asked_proc |= c.name == "Gestalt" && c.r[0] == fourcc("proc");
    EXPECT_EQ(asked_proc, k.asks_proc);
  }
}

TEST_F(StartupTest, SystemVersionAppleEventsAndNetwork) {
  fill_new_ptr();
  stand_in_gestalt();
  // The driver's answer and the list of its calls are set anew for each case, because the calls
  // would otherwise add up over the loop.
  Recorded& ddp = record(game::NetDDPOpen);
  stand_in_free_mem(0);
  constexpr int16_t kError = -5551;
  struct Case {
    GestaltAnswer sysv, evnt;
    uint32_t ddp_result;
    int32_t free_mem;
    uint8_t system7, apple_events, network;
    bool opens_driver;
  };
  // 3145728 is 3 * 1024 * 1024 and does not suffice; one byte more does. In that case the driver
  // is opened all the same, and only the network byte stays 0. In the last case the responses look
  // good but come with errors, so they must not count.
  const Case cases[] = {
      {{0, 0x0700}, {0, 1}, 0, 3145729, 1, 1, 1, true},
      {{0, 0x0700}, {0, 1}, 0, 3145728, 1, 1, 0, true},  // not more than 3 MB free
      {{0, 0x0700}, {0, 6}, 0xFFFF, 3145729, 1, 0, 0, true},  // bit 0 clear; the driver fails
      {{0, 0x06FF}, {0, 1}, 0, 3145729, 0, 1, 0, false},  // before system 7 the driver is left shut
      {{kError, 0x0761}, {kError, 1}, 0, 3145729, 0, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "sysv " << std::hex << k.sysv.response << " ddp " << k.ddp_result);
    g_gestalt[fourcc("sysv")] = k.sysv;
    g_gestalt[fourcc("evnt")] = k.evnt;
    ddp.result = k.ddp_result;
    ddp.calls.clear();
    g_free_mem = k.free_mem;
    call(game::initialize_system_information);
    std::vector<uint8_t> f = facts();
    EXPECT_EQ(f[0], k.system7);
    EXPECT_EQ(f[1], k.apple_events);
    EXPECT_EQ(f[2], k.network);
    EXPECT_EQ(ddp.calls.size(), k.opens_driver ? 1u : 0u);
  }
}

TEST_F(StartupTest, NetworkingAvailableReadsTheRecordEachTime) {
  uint32_t block = new_global(10);
  // The pointer word is set to a block of the test, so networking_available can be checked without
  // building the facts first.
  set_toc_word(16208, block);
  Recorded& ddp = record(game::NetDDPOpen);
  EXPECT_EQ(call(game::networking_available), 0u);
  // Byte 2 is the network fact. Changing it between two calls shows that the answer is not kept,
  // and the driver is never opened for it.
  guest_write8(block + 2, 1);
  EXPECT_EQ(call(game::networking_available), 1u);
  EXPECT_TRUE(ddp.calls.empty());
}

// NewRoutineDescriptor answers a descriptor of its own for each pointer.
void fake_descriptor(GuestContext& c) {
  note("NewRoutineDescriptor", c);
  // Adding a fixed distance gives each handler a descriptor that can be told from the vector and
  // traced back to it.
  c.r[3] += 0x00100000;
}

TEST_F(StartupTest, CoreEventsInstallTheFourHandlersOnlyWithSystem7AndAppleEvents) {
  uint32_t block = new_global(10);
  set_toc_word(16208, block);
  replace_handler("NewRoutineDescriptor", fake_descriptor);
  trace_import<k_AEInstallEventHandler>();
  // The round with both bytes set comes last, so the trace checked below is the one with the
  // handlers installed.
  for (uint8_t system7 : {0, 1}) {
    for (uint8_t events : {0, 1}) {
      guest_write8(block, system7);
      guest_write8(block + 1, events);
      trace.clear();
      call(game::initialize_core_events);
      EXPECT_EQ(trace.empty(), !(system7 && events)) << int(system7) << int(events);
    }
  }
  // The vectors stand in the order of the event IDs below; entry i of both arrays belongs to the
  // same handler.
  const uint32_t vectors[4] = {guest_read32(toc_address(30312)), guest_read32(toc_address(30316)),
                               guest_read32(toc_address(30320)), guest_read32(toc_address(30324))};
  const uint32_t ids[4] = {fourcc("odoc"), fourcc("quit"), fourcc("pdoc"), fourcc("oapp")};
  ASSERT_EQ(trace.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(vectors[i], 0u);
    EXPECT_EQ(trace[i].name, "NewRoutineDescriptor");
    EXPECT_EQ(trace[i].r[0], vectors[i]);
    EXPECT_EQ(trace[i].r[1], 0x00000FE0u);
    EXPECT_EQ(trace[i].r[2], 1u);
    // The four descriptors are made first and the four installs follow, so the install for handler
    // i lies four calls after its descriptor.
    const Call& install = trace[4 + i];
    EXPECT_EQ(install.name, "AEInstallEventHandler");
    EXPECT_EQ(install.r[0], fourcc("aevt"));
    EXPECT_EQ(install.r[1], ids[i]);
    EXPECT_EQ(install.r[2], vectors[i] + 0x00100000) << "the descriptor made for this handler";
    EXPECT_EQ(install.r[3], 0u);
    EXPECT_EQ(install.r[4], 0u);
  }
}

// SysEnvirons fills the record from these.
struct Environs {
  int16_t result, system_version, processor;
  uint8_t has_color;
} g_env;
void fake_sys_environs(GuestContext& c) {
  // r3 holds the version asked for and r4 the record. The system version goes to offset 4, the
  // processor to 6 and the colour byte to 9; the other fields are left alone.
  uint32_t rec = c.r[4];
  EXPECT_EQ(int16_t(c.r[3]), 2);
  guest_write16(rec + 4, uint16_t(g_env.system_version));
  guest_write16(rec + 6, uint16_t(g_env.processor));
  guest_write8(rec + 9, g_env.has_color);
  c.r[3] = uint32_t(int32_t(g_env.result));
}

TEST_F(StartupTest, VerifyEnvironmentRaisesEachFatalAlertInOrder) {
  replace_handler("SysEnvirons", fake_sys_environs);
  stand_in_free_mem(0);
  // Each reading is 100 lower than the last, which shows that the alert reports a second FreeMem
  // and not the one that was compared.
  g_free_mem_step = 100;
  trace_routine(game::alert_user, "alert_user");
  struct Alert {
    int16_t index, error;
  };
  struct Case {
    Environs env;
    int32_t free_mem;
    std::vector<Alert> alerts;
  };
  // 2899999 - 100 is 2899899, and its low 16 bits are 16315.
  const int16_t low = int16_t(2899999 - 100);  // the second reading, cut to 16 bits
  // A failed SysEnvirons and an old version share alert 2, which carries the version. 2900000
  // bytes are enough and one less is not. In the last case all four checks fail, and since the
  // traced alert_user returns, all four alerts appear, in the order 2, 1, 0, 3.
  const Case cases[] = {
      {{0, 0x0761, 3, 1}, 2900000, {}},
      {{-1, 0x0761, 3, 1}, 2900000, {{2, 0x0761}}},
      {{0, 0x0605, 3, 1}, 2900000, {{2, 0x0605}}},
      {{0, 0x0761, 3, 0}, 2900000, {{1, 0}}},
      {{0, 0x0761, 0, 1}, 2900000, {{0, 0}}},
      {{0, 0x0761, 3, 1}, 2899999, {{3, low}}},
      {{0, 0x0600, 0, 0}, 100, {{2, 0x0600}, {1, 0}, {0, 0}, {3, int16_t(100 - 100)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "version " << std::hex << k.env.system_version << " free " << std::dec
                                    << k.free_mem);
    g_env = k.env;
    // Set anew for each case, because the readings of the case before have lowered it.
    g_free_mem = k.free_mem;
    trace.clear();
    call(game::verify_environment);
    std::vector<Call> alerts;
    // FreeMem is noted in the same trace, so the alerts are picked out by name.
    for (const Call& c : trace)
      if (c.name == "alert_user") alerts.push_back(c);
    ASSERT_EQ(alerts.size(), k.alerts.size());
    for (size_t i = 0; i < alerts.size(); ++i) {
      EXPECT_EQ(alerts[i].r[0], 0u) << "fatal";
      EXPECT_EQ(alerts[i].r[1], 128u);
      EXPECT_EQ(alerts[i].r[2], uint32_t(k.alerts[i].index));
      EXPECT_EQ(alerts[i].r[3], uint32_t(int32_t(k.alerts[i].error)));
    }
  }
}

int16_t g_attribute_result = 0;
void fake_attribute(GuestContext& c) {
  note("AEGetAttributePtr", c);
  c.r[3] = uint32_t(int32_t(g_attribute_result));
}

TEST_F(StartupTest, RequiredParameterCheckAndTheHandlersBuiltOnIt) {
  replace_handler("AEGetAttributePtr", fake_attribute);
  Recorded& set_state = record(game::set_game_state);
  const uint32_t event = new_global(8);
  struct Case {
    int16_t attribute, check;
  };
  // The question is whether a required parameter was missed. -1701, not found, means none was, and
  // becomes 0; finding one gives -1708, event not handled; another error such as -50 is passed on.
  for (Case k : {Case{-1701, 0}, Case{0, -1708}, Case{-50, -50}}) {
    SCOPED_TRACE(k.attribute);
    g_attribute_result = k.attribute;
    trace.clear();
    set_state.calls.clear();
    EXPECT_EQ(call(game::required_appleevent_check, {event}), uint32_t(int32_t(k.check)));
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].r[0], event);
    EXPECT_EQ(trace[0].r[1], fourcc("miss"));
    EXPECT_EQ(trace[0].r[2], fourcc("****"));
    EXPECT_EQ(trace[0].r[5], 0u) << "no buffer is asked for";
    EXPECT_EQ(call(game::handle_open_application, {event, 0, 0}), uint32_t(int32_t(k.check)));
    EXPECT_EQ(call(game::handle_quit_application, {event, 0, 0}), uint32_t(int32_t(k.check)));
    // Both handlers have run by now, so a single call shows that opening the application sets no
    // state.
    ASSERT_EQ(set_state.calls.size(), k.check == 0 ? 1u : 0u) << "quit only after a clean check";
    if (k.check == 0) {
      EXPECT_EQ(set_state.calls[0].r[3], 9u);
    }
  }
  trace.clear();
  // Printing is refused with -1708 without the check being made.
  EXPECT_EQ(call(game::handle_print_document, {event, 0, 0}), uint32_t(-1708));
  EXPECT_TRUE(trace.empty());
}

// ---- handle_open_document ----
struct Document {
  // fetch_result is what AEGetNthPtr returns for the item, and type the file type FSpGetFInfo
  // reports for it.
  int16_t fetch_result;
  uint32_t type;
};
std::vector<Document> g_documents;
int16_t g_param_result = 0, g_count_result = 0;
void fake_param_desc(GuestContext& c) {
  note("AEGetParamDesc", c);
  c.r[3] = uint32_t(int32_t(g_param_result));
}
void fake_count_items(GuestContext& c) {
  note("AECountItems", c);
  // The count is written even when an error is returned, so the last part of the open-document
  // test shows that the error ends the walk and not a count of 0.
  guest_write32(c.r[4], uint32_t(g_documents.size()));
  c.r[3] = uint32_t(int32_t(g_count_result));
}
// Item i's FSSpec carries i in its first word, which FSpGetFInfo reads back.
void fake_nth(GuestContext& c) {
  note("AEGetNthPtr", c);
  // Items count from 1 and the vector from 0. An index past the end would throw here.
  const Document& d = g_documents.at(c.r[4] - 1);
  guest_write32(c.r[8], c.r[4]);
  c.r[3] = uint32_t(int32_t(d.fetch_result));
}
void fake_finfo(GuestContext& c) {
  // The item number that fake_nth put into the FSSpec leads back to the document; the file type is
  // the first field of the Finder information.
  guest_write32(c.r[4], g_documents.at(guest_read32(c.r[3]) - 1).type);
  c.r[3] = 0;
}

TEST_F(StartupTest, OpenDocumentOpensEachKindUntilASavedGameStarts) {
  replace_handler("AEGetParamDesc", fake_param_desc);
  replace_handler("AECountItems", fake_count_items);
  replace_handler("AEGetNthPtr", fake_nth);
  replace_handler("FSpGetFInfo", fake_finfo);
  trace_routine(game::set_map_file, "set_map_file");
  trace_routine(game::set_physics_file, "set_physics_file");
  trace_routine(game::open_sound_file, "open_sound_file");
  trace_routine(game::open_shapes_file, "open_shapes_file");
  stand_in(game::load_and_start_game, [](GuestContext& c) {
    note("load_and_start_game", c);
    c.r[3] = guest_read32(c.r[3]) == 8 ? 1 : 0;  // only the saved game of item 8 starts
  });
  const uint32_t event = new_global(8);

  // Without the list of documents the handler returns the error as it is and asks for nothing
  // more.
  g_param_result = -1701;
  EXPECT_EQ(call(game::handle_open_document, {event, 0, 0}), uint32_t(-1701));
  EXPECT_EQ(trace_names(), std::vector<std::string>{"AEGetParamDesc"});

  g_param_result = 0;
  // The ninth item is a map file that would open if it were reached. It must not be, because item
  // 8 starts a game.
  g_documents = {{0, fourcc("VHMp")}, {-1700, fourcc("VHMp")}, {0, fourcc("VHDM")}, {0, fourcc("VHSn")},
                 {0, fourcc("VHSh")}, {0, fourcc("TEXT")}, {0, fourcc("VHSa")}, {0, fourcc("VHSa")},
                 {0, fourcc("VHMp")}};
  trace.clear();
  EXPECT_EQ(call(game::handle_open_document, {event, 0, 0}), 0u);
  std::vector<std::string> expect = {"AEGetParamDesc", "AECountItems"};
  // Item 2 cannot be fetched, item 6 is of no known type, the saved game of item 7 does
  // not start and the one of item 8 does.
  const char* opened[] = {"set_map_file", nullptr, "set_physics_file", "open_sound_file", "open_shapes_file",
                          nullptr, "load_and_start_game", "load_and_start_game"};
  // Each of the eight items is fetched; a null name means that the fetch is followed by no call to
  // open it.
  for (const char* name : opened) {
    expect.push_back("AEGetNthPtr");
    if (name) expect.push_back(name);
  }
  EXPECT_EQ(trace_names(), expect) << "the walk ends with the saved game that started";
  const Call nth = first_call("AEGetNthPtr");
  EXPECT_EQ(nth.r[1], 1u);
  EXPECT_EQ(nth.r[2], fourcc("fss "));

  g_count_result = -1700;
  trace.clear();
  EXPECT_EQ(call(game::handle_open_document, {event, 0, 0}), 0u);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"AEGetParamDesc", "AECountItems"})) << "nothing is opened";
}

// ---- the start-up sequence ----

TEST_F(StartupTest, ApplicationHeapRunsEveryStepInOrder) {
  const uint32_t player = new_global(64), sound = new_global(34), graphics = new_global(32);
  // The start-up code finds these three records through TOC slots, so the slots are filled before
  // it runs.
  guest_write32(set_toc_slot(30840, 4), player);
  guest_write32(set_toc_slot(30804, 4), sound);
  guest_write32(set_toc_slot(30936, 4), graphics);
  trace_import<k_MaxApplZone>();
  trace_import<k_MoreMasters>();
  trace_import<k_InitGraf>();
  trace_import<k_InitFonts>();
  trace_import<k_InitWindows>();
  trace_import<k_InitMenus>();
  trace_import<k_TEInit>();
  trace_import<k_InitDialogs>();
  trace_import<k_InitCursor>();
  trace_import<k_GetCursor>();
  trace_import<k_SetCursor>();
  trace_import<k_TickCount>();
  trace_import<k_GetDateTime>();
  stand_in_free_mem(0);
  const std::pair<HostRoutine, const char*> modules[] = {
      {game::initialize_system_information, "initialize_system_information"},
      {game::initialize_core_events, "initialize_core_events"},
      {game::initialize_preferences, "initialize_preferences"},
      {game::write_preferences, "write_preferences"},
      {game::initialize_my_32bqd, "initialize_my_32bqd"},
      {game::verify_environment, "verify_environment"},
      {game::initialize_sound_manager, "initialize_sound_manager"},
      {game::initialize_music_handler, "initialize_music_handler"},
      {game::initialize_keyboard_controller, "initialize_keyboard_controller"},
      {game::initialize_screen, "initialize_screen"},
      {game::initialize_tessaron, "initialize_tessaron"},
      {game::initialize_screen_drawing, "initialize_screen_drawing"},
      {game::initialize_shape_handler, "initialize_shape_handler"},
      {game::initialize_fades, "initialize_fades"},
      {game::kill_screen_saver, "kill_screen_saver"},
      {game::set_dialog_header_proc, "set_dialog_header_proc"},
      {game::initialize_images_manager, "initialize_images_manager"},
      {game::load_environment_from_preferences, "load_environment_from_preferences"},
      {game::initialize_game_state, "initialize_game_state"},
  };
  for (auto [routine, name] : modules) trace_routine(routine, name);

  // One byte above 3 MB and exactly 3 MB: only the first starts the sound manager, and the other
  // steps are the same in both rounds.
  for (int32_t free_mem : {3145729, 3145728}) {
    SCOPED_TRACE(free_mem);
    const bool sound_starts = free_mem > 3145728;
    g_free_mem = free_mem;
    trace.clear();
    set_ticks(123456);
    // Cleared in each round, so that a date found there later was stored in this one.
    guest_write32(player + 38, 0);
    call(game::initialize_application_heap);
    // The order carries meaning: GetDateTime stands between reading and writing the preferences,
    // so the date is in the player's record when they are written, and FreeMem comes last because
    // its answer decides the next step.
    std::vector<std::string> expect = {
        "MaxApplZone", "MoreMasters", "MoreMasters", "MoreMasters", "MoreMasters", "InitGraf", "InitFonts",
        "InitWindows", "InitMenus", "TEInit", "InitDialogs", "InitCursor", "GetCursor", "SetCursor", "TickCount",
        "initialize_system_information", "initialize_core_events", "initialize_preferences", "GetDateTime",
        "write_preferences", "initialize_my_32bqd", "verify_environment", "FreeMem"};
    if (sound_starts) expect.push_back("initialize_sound_manager");
    for (const char* name : {"initialize_music_handler", "initialize_keyboard_controller", "initialize_screen",
                             "initialize_tessaron", "initialize_screen_drawing", "initialize_shape_handler",
                             "initialize_fades", "kill_screen_saver", "set_dialog_header_proc",
                             "initialize_images_manager", "load_environment_from_preferences",
                             "initialize_game_state", "SetCursor"})
      expect.push_back(name);
    EXPECT_EQ(trace_names(), expect);

    EXPECT_EQ(first_call("InitGraf").r[0], qd_globals + 202) << "the address of thePort";
    EXPECT_EQ(first_call("InitDialogs").r[0], 0u);
    EXPECT_EQ(first_call("GetCursor").r[0], 4u) << "the watch";
    // Entry 13 is the first SetCursor: MaxApplZone, four MoreMasters, seven Init calls counting
    // TEInit, and GetCursor fill 0 to 12.
    EXPECT_EQ(trace[13].r[0], guest_read32(cursor_handle_for_id(4))) << "the watch's master pointer";
    EXPECT_EQ(trace.back().r[0], qd_globals + 94) << "the arrow last";
    EXPECT_EQ(guest_read32(qd_globals + 76), 123456u) << "randSeed from TickCount";
    EXPECT_EQ(first_call("GetDateTime").r[0], player + 38);
    EXPECT_NE(guest_read32(player + 38), 0u) << "the start's date is stored";
    if (sound_starts) {
      EXPECT_EQ(first_call("initialize_sound_manager").r[0], sound);
    }
    EXPECT_EQ(first_call("initialize_screen").r[0], graphics);
    EXPECT_EQ(first_call("set_dialog_header_proc").r[0], guest_read32(toc_address(30308)));
  }
  // The function word of the header procedure reaches drovane_dialog_header_proc.
  uint32_t vector = guest_read32(toc_address(30308));
  // The first word of the vector is the code address. Instructions are 4 bytes long, so the
  // distance from the start of the code section shifted right by 2 is the index into code_map.
  EXPECT_EQ(code_map[(guest_read32(vector) - kCodeSectionAddress) >> 2], game::drovane_dialog_header_proc);
}

TEST_F(StartupTest, MainStartsLoopsAndExits) {
  trace_routine(game::initialize_application_heap, "initialize_application_heap");
  trace_routine(game::main_event_loop, "main_event_loop");
  trace_routine(game::exit, "exit");
  // A value left in r3 beforehand, so that the 0 given to exit must have been put there on
  // purpose.
  ctx.r[3] = 0x5555;
  call(game::main);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"initialize_application_heap", "main_event_loop", "exit"}));
  EXPECT_EQ(trace[2].r[0], 0u);
}

TEST_F(StartupTest, FreeingCallsTheWorldAndStopsEverySound) {
  trace_routine(game::FreeMapDataStructures, "FreeMapDataStructures");
  trace_routine(game::stop_sound, "stop_sound");
  call(game::FreeAllDataStructures);
  call(game::free_and_unlock_memory);
  ASSERT_EQ(trace_names(), (std::vector<std::string>{"FreeMapDataStructures", "stop_sound"}));
  // Both arguments are -1, checked as full registers.
  EXPECT_EQ(trace[1].r[0], 0xFFFFFFFFu);
  EXPECT_EQ(trace[1].r[1], 0xFFFFFFFFu);
}

}  // namespace

}  // namespace VH_TEST_UNIT
