// Stepping shape animations, their events and sounds, shape changes, random still frames,
// and the view and transfer phase a viewer sees.
#include "support/log_capture.h"
#include "support/object_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;

namespace {

// Steps objects against one animation block that is returned for whatever shape is asked for, so a
// test rewrites the block with animate_as to change the animation. Each step raises call_number,
// and the sound hook stores that number with the sound, which lets a test say on which tick a
// sound came. The hook also checks the object against target, so target must be set before
// anything can play a sound. Results are read back from the object's flags, sequence and transfer
// phase.
struct ObjectAnimationTest : ObjectTest {
  void SetUp() override {
    ObjectTest::SetUp();
    // 50 bytes of header, then 64 halfwords that ViewTest fills with the frames of the views.
    animation = new_global(50 + 2 * 64);
    stand_in(game::get_shape_animation_data, [this](GuestContext& g) {
      shapes_asked.push_back(g.r[3]);
      g.r[3] = animation;
    });
    stand_in(game::play_object_sound, [this](GuestContext& g) {
      // Cutting r4 to a signed halfword keeps a sound of -1 readable as -1.
      sounds.push_back({call_number, int16_t(uint16_t(g.r[4]))});
      EXPECT_EQ(g.r[3], uint32_t(target));
    });
  }
  // The shape's animation: view kind, frames per view, ticks per frame, key frame, transfer
  // mode and period, the three sounds, the loop frame.
  void animate_as(int16_t view_kind, int16_t frames, int16_t ticks, int16_t key, int16_t mode, int16_t period,
                  int16_t first, int16_t key_sound, int16_t last, int16_t loop) {
    int16_t v[] = {view_kind, frames, ticks, key, mode, period, first, key_sound, last};
    // The nine values fill offsets 0 to 16; the loop frame goes to 20, and the halfword at 18 is
    // left alone.
    for (int k = 0; k < 9; ++k) store<int16_t>(animation + 2 * k, v[k]);
    store<int16_t>(animation + 20, loop);
  }
  void step(int32_t i) {
    // Counted before the call, so the first step is 1, and a sound played before any step is
    // stored under 0.
    ++call_number;
    call(game::animate_object, {uint32_t(i)});
  }
  // The four event bits: 0x2000 for a new frame, 0x1000 for the key frame, 0x0800 for passing the
  // last frame and 0x0400 for the transfer phase coming round.
  uint16_t events(int32_t i) const { return flags(i) & 0x3C00; }
  // The frame sits in the top four bits and the tick phase in the low twelve: 0x2002 is frame 2,
  // phase 2.
  uint16_t sequence(int32_t i) const { return object(i).get(map_object::sequence); }

  uint32_t animation = 0;
  std::vector<uint32_t> shapes_asked;
  std::vector<std::pair<int, int16_t>> sounds;  // call number, sound
  int call_number = 0;
  int32_t target = -1;
};

TEST_F(ObjectAnimationTest, ThreeTicksByFourFrames) {
  animate_as(0, 4, 3, -1, 0, 0, 20, 21, 22, 0);
  target = make(1, 0x1234);
  std::vector<int> frame_steps, last_frames;
  for (int n = 1; n <= 13; ++n) {
    step(target);
    if (events(target) & 0x2000) frame_steps.push_back(n);
    if (events(target) & 0x0800) last_frames.push_back(n);
    if (n == 12) {
      EXPECT_EQ(events(target), 0x2800);
      EXPECT_EQ(sequence(target), 3) << "frame 0, phase 3";
    }
  }
  // With three ticks a frame, every third step moves on; the fourth move, at step 12, passes the
  // last frame and returns to frame 0.
  EXPECT_EQ(frame_steps, (std::vector<int>{3, 6, 9, 12}));
  EXPECT_EQ(last_frames, std::vector<int>{12});
  // The first sound does not come with the return to frame 0 at step 12 but on step 13, when the
  // phase count starts over. Sound 21 is not played because the key frame is -1.
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int16_t>>{{1, 20}, {12, 22}, {13, 20}}));
  EXPECT_EQ(shapes_asked.front(), 0x1234u);
  EXPECT_EQ(events(target), 0) << "events last one tick";
}

TEST_F(ObjectAnimationTest, KeyFrameAtTheEndAndTheLoopFrame) {
  // The key frame 2 equals the frame count, so it is reached only for a moment: step 2 moves from
  // frame 1 to 2, matches the key, then goes back to loop frame 1. The key test must come before
  // that return.
  animate_as(0, 2, 1, 2, 0, 0, -1, 31, -1, 1);
  target = make(1);
  step(target);
  EXPECT_EQ(events(target), 0x2000);
  step(target);
  EXPECT_EQ(events(target), 0x3800) << "new frame, key frame and past the last, in one tick";
  EXPECT_EQ(sequence(target) >> 12, 1) << "the loop frame";
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int16_t>>{{2, 31}}));
}

TEST_F(ObjectAnimationTest, HiddenObjectsStandStillButTheirRidersAnimate) {
  animate_as(0, 4, 1, -1, 0, 0, -1, -1, -1, 0);
  int32_t host = make(1);
  int32_t rider = int32_t(call(game::attach_parasitic_object, {uint32_t(host), 0, 0}));
  step(host);
  EXPECT_EQ(events(host), 0x2000);
  // Bit 0x0020 hides the host. Its own sequence then stops, but stepping it must still reach the
  // rider.
  object(host).set(map_object::flags, flags(host) | 0x0020);
  uint16_t seq = sequence(host);
  step(host);
  step(host);
  EXPECT_EQ(sequence(host), seq);
  EXPECT_EQ(events(host), 0x2000) << "events from before it was hidden are kept";
  // One frame for each of the host's three steps, two of them made while it was hidden.
  EXPECT_EQ(sequence(rider) >> 12, 3);
}

// A chain of riders that loops (damaged data: the host rides itself) animates as deep as a
// chain of every slot and ends, with a log line, rather than recursing for ever.
TEST_F(ObjectAnimationTest, ALoopingRiderChainEnds) {
  // The period of 30000 is far above the few hundred steps taken, so the phase never comes round
  // and stays a true count.
  animate_as(0, 0, 1, -1, 1, 30000, -1, -1, -1, 0);  // only the transfer phase counts the steps
  int32_t host = make(1);
  int32_t rider = int32_t(call(game::attach_parasitic_object, {uint32_t(host), 0, 0}));
  // Attaching made the host point to the rider; this link back to the host closes the loop.
  object(rider).set(map_object::parasitic_object, int16_t(host));
  auto phase = [&](int32_t i) { return int32_t(object(i).get(map_object::transfer_phase)); };
  std::string log = capture_log([&] { step(host); });
  // The host is animated first and last, hence one more than the rider: for a kMaximumObjects of
  // 384, 193 times against 192.
  EXPECT_EQ(phase(host), game::kMaximumObjects / 2 + 1) << "the host and its rider took turns";
  EXPECT_EQ(phase(rider), game::kMaximumObjects / 2);
  EXPECT_NE(log.find("animate_object walked 384 objects"), std::string::npos) << log;
  step(host);
  // Doubling exactly means that the depth count is not carried over from one call to the next.
  EXPECT_EQ(phase(host), 2 * (game::kMaximumObjects / 2 + 1)) << "the next tick starts from the top again";
}

TEST_F(ObjectAnimationTest, StillFramesCycleOnlyTheTransferPhase) {
  // The shape's mode applies (mode 5, period 3); a view kind of 10 never steps.
  animate_as(10, 4, 1, -1, 5, 3, 40, -1, -1, 0);
  target = make(1);
  std::vector<uint16_t> seen;
  for (int n = 0; n < 3; ++n) {
    step(target);
    // Phase and events share one number without overlap, since the phases here stay far below
    // 0x0400.
    seen.push_back(uint16_t(object(target).get(map_object::transfer_phase) | events(target)));
  }
  // With period 3 the phase goes 1, 2, then back to 0 on the third step, which raises 0x0400.
  EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 0x0400}));
  EXPECT_EQ(sequence(target), 0);
  EXPECT_TRUE(sounds.empty());
  // The object's own mode and period apply when the shape has none and it has one.
  animate_as(10, 4, 1, -1, 0, 3, -1, -1, -1, 0);
  object(target).set(map_object::transfer_mode, 2);
  // A period of 2 differs from the shape's 3 on purpose: the second step comes round only if the
  // object's own period is used.
  object(target).set(map_object::transfer_period, 2);
  step(target);
  step(target);
  EXPECT_EQ(events(target), 0x0400);
  // A period of 0 has to be handled apart: the phase stays 0 and no event is raised.
  object(target).set(map_object::transfer_period, 0);
  step(target);
  EXPECT_EQ(object(target).get(map_object::transfer_phase), 0);
  EXPECT_EQ(events(target), 0);
}

TEST_F(ObjectAnimationTest, SettingTheShapeAndTransferMode) {
  animate_as(0, 4, 3, -1, 0, 0, -1, -1, -1, 0);
  target = make(1, 0x100);
  object(target).set(map_object::sequence, 0x2002);
  object(target).set(map_object::transfer_phase, 7);
  // All four event bits are set beforehand, so that keeping them for the same shape and clearing
  // them for a new one both show.
  object(target).set(map_object::flags, flags(target) | 0x3C00);
  // The same shape: only the transfer mode part applies.
  call(game::set_object_shape_and_transfer_mode, {uint32_t(target), 0x100, 4});
  EXPECT_EQ(sequence(target), 0x2002);
  EXPECT_EQ(events(target), 0x3C00);
  EXPECT_EQ(object(target).get(map_object::transfer_mode), 4);
  EXPECT_EQ(object(target).get(map_object::transfer_phase), 0);
  EXPECT_TRUE(sounds.empty());
  // A new shape: frame 0 begun, events cleared, its first sound played even when -1.
  object(target).set(map_object::transfer_phase, 7);
  // A mode of -1 leaves the object's transfer mode as it was, here the 4 set by the call before.
  call(game::set_object_shape_and_transfer_mode, {uint32_t(target), 0x200, uint32_t(-1)});
  EXPECT_EQ(object(target).get(map_object::shape), 0x200u);
  // Frame 0 with one tick already counted, which is why the next step does not play the first
  // sound again.
  EXPECT_EQ(sequence(target), 1);
  EXPECT_EQ(events(target), 0);
  EXPECT_EQ(object(target).get(map_object::transfer_phase), 7) << "the object's own mode applies";
  EXPECT_EQ(object(target).get(map_object::transfer_mode), 4);
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int16_t>>{{0, -1}}));
  EXPECT_EQ(shapes_asked.back(), 0x200u);
  animate_as(0, 4, 3, -1, 0, 0, 9, -1, -1, 0);
  step(target);
  EXPECT_EQ(sounds.size(), 1u) << "no first-frame sound again at phase 1";
  animate_as(0, 4, 3, -1, 6, 0, 9, -1, -1, 0);
  // The 4 passed is the mode the object already has, so this call brings in only the shape's new
  // mode 6.
  call(game::set_object_shape_and_transfer_mode, {uint32_t(target), 0x300, 4});
  EXPECT_EQ(object(target).get(map_object::transfer_phase), 0) << "the shape's mode applies";
}

TEST_F(ObjectAnimationTest, RandomStillFrames) {
  target = make(1, 0x100);
  struct Case {
    int16_t view_kind, frames;
    uint16_t seed;
  };
  for (Case c : {Case{10, 3, 0x1234}, Case{10, 0, 0x1234}, Case{10, 5, 0x8001}, Case{0, 3, 0x1234}}) {
    animate_as(c.view_kind, c.frames, 1, -1, 0, 0, -1, -1, -1, 0);
    game::random_seed.set(c.seed);
    // Every digit is non-zero, so a phase left over in the low twelve bits would show in the
    // result.
    object(target).set(map_object::sequence, 0x7777);
    object(target).set(map_object::shape, 0x100);
    uint32_t result = call(game::randomize_object_sequence, {uint32_t(target), 0x555});
    // Read after the call, because the frame is drawn from the seed as the call leaves it.
    uint16_t r = game::random_seed.get();
    if (c.view_kind != 10) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(object(target).get(map_object::shape), 0x100u);
      EXPECT_EQ(sequence(target), 0x7777);
      continue;
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(object(target).get(map_object::shape), 0x555u);
    // The frame must fit in four bits, so a count of 0 takes the low four bits of the draw. With 5
    // frames a draw of 12 gives frame 2, stored as 0x2000.
    uint16_t frame = c.frames == 0 ? (r & 15) : uint16_t(r % c.frames);
    EXPECT_EQ(sequence(target), uint16_t(frame << 12)) << c.frames << " " << r;
  }
}

// Adds the jump tables for the view kinds, a numbered list of frames and an output block:
// collection at 0, frame shape at 2, transfer mode at 4 and phase at 6. view() fixes the positions
// and supplies the direction itself, so a test can try any angle.
struct ViewTest : ObjectAnimationTest {
  void SetUp() override {
    ObjectAnimationTest::SetUp();
    // View kinds 0..5: single view, four views, five views, eight views, the end label, an
    // eight-view label straight from the first table.
    set_jump_table(25148, {0x0101F658, 0x0101F660, 0x0101F6B8, 0x0101F724, 0x0101F78C, 0x0101F770, 0x0101F658,
                           0x0101F658, 0x0101F658, 0x0101F658, 0x0101F658, 0x0101F658});
    set_jump_table(25180, {0x0101F750, 0x0101F758, 0x0101F760, 0x0101F768, 0x0101F770, 0x0101F778, 0x0101F780,
                           0x0101F788});
    // Each entry has its own value, so the one that comes out tells which view and frame were
    // chosen.
    for (int k = 0; k < 64; ++k) store<int16_t>(animation + 50 + 2 * k, int16_t(100 + k));
    target = make(1, 0x00A0C005);
    out = new_global(10);
  }
  // The view drawn for a direction from the viewer rel (the object faces 0) with 2 frames
  // per view at frame 1.
  int view(int16_t kind, int16_t g) {
    animate_as(kind, 2, 1, -1, 0, 0, -1, -1, -1, 0);
    object(target).set(map_object::sequence, 0x1000);
    object(target).set(map_object::x, 500);
    object(target).set(map_object::y, 600);
    object(target).set(map_object::facing, 0);
    stand_in(game::arctangent, [g](GuestContext& c) {
      // The object's position less the viewer's: 500 - 100 in x, and -100 in y as an unsigned
      // word.
      EXPECT_EQ(c.r[3], 400u);
      EXPECT_EQ(c.r[4], 0xFFFFFFFFu - 99u);  // 600 - 700
      c.r[3] = uint32_t(int32_t(g));
    });
    call(game::get_object_shape_and_transfer_mode, {point(100, 700), uint32_t(target), out});
    // The shape 0x00A0C005 shifted right by ten bits.
    EXPECT_EQ(half(out), 0x2830) << "collection code";
    // Undoes the lookup at view * 2 frames + frame 1: view 3 reads entry 7, which holds 107, and
    // (107 - 101) / 2 is 3.
    return (half(out + 2) - 100 - 1) / 2;
  }
  uint32_t out = 0;
};

TEST_F(ViewTest, ViewRules) {
  struct Case {
    int16_t kind, rel;
    int expect;
  };
  // Many angles sit on the edge of a sector. With 512 steps to a turn, eight views are 64 wide, so
  // 224 gives view 0 and 288 view 7; four views are 128 wide, with edges at 64, 320 and 448. Kinds
  // 12 and -1 lie just outside the first table's twelve entries and fall back to view 0.
  const Case cases[] = {
      {0, 123, 0},  {1, 64, 3},   {1, 200, 0},  {1, 320, 1},  {1, 448, 2},  {1, 0, 2},
      {2, 0, 3},    {2, 256, 0},  {2, 410, 3},  {2, -205, 4}, {3, 32, 3},   {3, 100, 2},
      {3, 160, 1},  {3, 224, 0},  {3, 288, 7},  {3, 352, 6},  {3, 416, 5},  {3, 480, 4},
      {3, 0, 4},    {4, 77, 0},   {5, 77, 7},   {12, 77, 0},  {-1, 77, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(view(c.kind, c.rel), c.expect) << c.kind << " at " << c.rel;
}

TEST_F(ViewTest, UnknownLabelsGoToTheDispatcher) {
  // Kind 0 now leads to an address that is none of the routine's own labels, so the branch has to
  // leave through the dispatcher.
  set_jump_table(25148, {kTestCode});
  static bool dispatched;
  // The static outlives the test body, so it is reset for a repeated run in the same process.
  dispatched = false;
  add_routine(kTestCode, [](GuestContext&) { dispatched = true; }, "somewhere");
  bool reached = false;
  stand_in(game::arctangent, [&](GuestContext& c) {
    reached = true;
    c.r[3] = 0;
  });
  animate_as(0, 2, 1, -1, 0, 0, -1, -1, -1, 0);
  // A marker in the frame shape's place: if it survives, nothing after the branch wrote the
  // result.
  store<int16_t>(out + 2, 0x5A5A);
  call(game::get_object_shape_and_transfer_mode, {point(0, 0), uint32_t(target), out});
  EXPECT_TRUE(reached);
  EXPECT_TRUE(dispatched);
  EXPECT_EQ(half(out + 2), 0x5A5A) << "the routine ends at the indirect branch";
}

TEST_F(ViewTest, TransferPhaseAsAFraction) {
  struct Case {
    int16_t shape_mode, shape_period, own_mode, phase, own_period;
    int16_t expect_mode;
    int32_t expect_phase;
  };
  // The phase comes out as phase / period in 16.16: 5 / 10 is 0x8000, -3 / 2 is -98304. A shape
  // mode other than 0 wins and brings its own period; otherwise the object's mode and period
  // count, and a mode of -1 gives 0 for both results. A period of 0 gives phase 0. So does -32768
  // / -1, whose 16.16 result would be 2^31, one more than a signed word holds.
  const Case cases[] = {
      {3, 10, -1, 5, 0, 3, 0x8000}, {0, 10, -1, 5, 0, 0, 0},     {3, 0, -1, 5, 0, 3, 0},
      {0, 10, 7, 5, 10, 7, 0x8000}, {0, 10, 7, 5, 0, 7, 0},      {0, 0, 7, -32768, -1, 7, 0},
      {0, 0, 7, -3, 2, 7, -98304},  {4, 8, 7, 2, 1, 4, 0x4000},
  };
  for (const Case& c : cases) {
    animate_as(0, 2, 1, -1, c.shape_mode, c.shape_period, -1, -1, -1, 0);
    object(target).set(map_object::transfer_mode, c.own_mode);
    object(target).set(map_object::transfer_phase, c.phase);
    object(target).set(map_object::transfer_period, c.own_period);
    call(game::get_object_shape_and_transfer_mode, {point(0, 0), uint32_t(target), out});
    EXPECT_EQ(half(out + 4), c.expect_mode) << c.shape_mode << " " << c.phase;
    EXPECT_EQ(load<int32_t>(out + 6), c.expect_phase) << c.shape_mode << " " << c.phase;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
