/*
 * Checks how the game's imports find their handlers and what a call to one logs.
 * HandlerRegistration and direct edits change the registry, bind_imports applies it, and
 * import_trap then runs the handler for an import's index, so a change to the registry needs a new
 * bind before the next trap. Registry and log mask are global; the fixture saves both and restores
 * them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/log.h"
#include "runtime/registry.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {
struct ImportsTest : ::testing::Test {
  HandlerRegistry saved;
  uint32_t saved_mask;
  void SetUp() override {
    ensure_guest_memory();
    saved = handler_registry();
    saved_mask = log_mask;
  }
  void TearDown() override {
    handler_registry() = saved;
    log_mask = saved_mask;
    // Comes last because it binds from the registry just restored; without it the next test would
    // still call this one's handlers.
    bind_imports();
  }
};

uint32_t index_of(const char* name) {
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (std::string(import_names[i]) == name) return i;
  // One past the last index means not found, so it must not be passed on to import_trap.
  return kImportCount;
}
}  // namespace

TEST(ImportNames, AreTheApplicationsDistinctImports) {
  std::set<std::string> names(import_names, import_names + kImportCount);
  // A set drops duplicates, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(names.size(), kImportCount);
  EXPECT_STREQ(import_names[0], "pow");
  EXPECT_STREQ(import_names[26], "ExitToShell");
  EXPECT_STREQ(import_names[398], "OpenMovieFile");
}

// Handlers land module by module; the number of imports without one may only go down.
TEST(ImportNames, HandlerCoverageOnlyGrows) {
  std::string missing;
  unsigned count = 0;
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (!handler_registry().count(import_names[i])) {
      ++count;
      missing += std::string(" ") + import_names[i];
    }
  // At 0 every import needs a registered handler, and the message lists the names that lack one.
  constexpr unsigned kMaxWithoutHandler = 0;
  EXPECT_LE(count, kMaxWithoutHandler) << "without handler:" << missing;
}

TEST_F(ImportsTest, RegisteringTwiceKeepsTheLaterHandler) {
  HandlerRegistration first{"TickCount", [](GuestContext& c) { c.r[3] = 1; }};
  HandlerRegistration second{"TickCount", [](GuestContext& c) { c.r[3] = 2; }};
  bind_imports();
  GuestContext ctx{};
  import_trap(ctx, index_of("TickCount"));
  EXPECT_EQ(ctx.r[3], 2u);
  EXPECT_EQ(current_context(), &ctx);
}

TEST_F(ImportsTest, BindingCountsAndUnimplementedCallsLogOnce) {
  handler_registry().clear();
  handler_registry()["pow"] = hle_zero_handler;
  handler_registry()["ExitToShell"] = hle_empty_handler;
  log_mask = LOG_UNIMPL;
  testing::internal::CaptureStderr();
  bind_imports();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "HLE: 2 of 399 imports implemented\n");

  GuestContext ctx{};
  ctx.r[3] = 0x11;
  ctx.r[4] = 0x22;
  ctx.r[5] = 0x33;
  ctx.lr = 0x01000040;
  uint32_t i = index_of("SysBeep");
  testing::internal::CaptureStderr();
  import_trap(ctx, i);
  EXPECT_EQ(ctx.r[3], 0u);
  // The first call set r3 to 0, so it is loaded again to give the second call the same arguments.
  // Only the first call is logged, with r3 as it was passed, but both are counted.
  ctx.r[3] = 0x11;
  import_trap(ctx, i);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "UNIMPLEMENTED SysBeep              r3=00000011 r4=00000022 r5=00000033  LR=01000040\n");
  EXPECT_EQ(import_call_count(i), 2u);

  log_mask = LOG_HLE;
  testing::internal::CaptureStderr();
  // Under LOG_HLE the missing handler is reported again, although its single LOG_UNIMPL line has
  // already been spent.
  import_trap(ctx, i);
  import_trap(ctx, index_of("pow"));
  out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("UNIMPLEMENTED SysBeep"), std::string::npos);
  EXPECT_NE(out.find("pow                      r3=00000000 r4=00000022 r5=00000033 r6=00000000  LR=01000040\n"),
            std::string::npos);
}

TEST_F(ImportsTest, TrivialHandlers) {
  GuestContext ctx{};
  ctx.r[3] = 42;
  hle_empty_handler(ctx);
  EXPECT_EQ(ctx.r[3], 42u);
  hle_zero_handler(ctx);
  EXPECT_EQ(ctx.r[3], 0u);
  EXPECT_EQ(handler_registry().at("KeyTranslate"), hle_zero_handler);
  EXPECT_EQ(handler_registry().at("TEInit"), hle_empty_handler);
  EXPECT_EQ(handler_registry().at("DisposeRgn"), hle_dispose_handler);
}

}  // namespace VH_TEST_UNIT
