/*
 * Builds small PEF applications in memory and passes them to verify_application, which loads one
 * into guest memory only when its SHA-1 equals the expected digest. An empty optional means
 * success; otherwise the result holds the error text, from the digest check or from the loader
 * behind it. Guest memory is filled with a pattern before each test, so the words at the section
 * addresses show whether loading began.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "runtime/services.h"
#include "runtime/sha1.h"
#include "runtime/verify_application.h"
#include "support/guest.h"
#include "support/pef_writer.h"
#include "translation/program.h"

namespace VH_TEST_UNIT {

namespace {
struct VerifyApplicationTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    std::memset(guest_ptr(kApplicationAreaStart), 0xAA, kImportVectorArea - kApplicationAreaStart);
  }
  // A loadable application: a code word relocated by the data section's address.
  static Bytes application() {
    PidataWriter data;
    data.block({0x12, 0x34, 0x56, 0x78});
    PefLoaderSpec loader;
    // Once loaded, the code word 8 becomes kDataSectionAddress + 8, so one read shows that
    // relocation ran as well as copying.
    loader.relocations.push_back({0, RelocWriter().by_sect_d(1).words, {}, {}});
    return build_pef(game_shaped_spec({0, 0, 0, 8}, data, loader));
  }
  static std::string digest(const Bytes& b) { return sha1_hex(b.data(), b.size()); }
};
}  // namespace

TEST_F(VerifyApplicationTest, TheExpectedBuildIsLoaded) {
  Bytes app = application();
  EXPECT_EQ(verify_application(app, digest(app)), std::nullopt);
  EXPECT_EQ(guest_read32(kCodeSectionAddress), kDataSectionAddress + 8);
  EXPECT_EQ(guest_read32(kDataSectionAddress), 0x12345678u);
}

TEST_F(VerifyApplicationTest, OneChangedByteIsRefusedBeforeAnythingIsLoaded) {
  Bytes app = application();
  const std::string expected = digest(app);
  app[app.size() - 1] ^= 0x01;  // a byte of the loader section's string table
  std::optional<std::string> err = verify_application(app, expected);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "this is not the Vexhold application this port was built from (SHA-1 " + digest(app) +
                      ", expected " + expected + ")");
  EXPECT_NE(digest(app), expected);
  // The loader never ran: the sections were not even cleared.
  EXPECT_EQ(guest_read32(kCodeSectionAddress), 0xAAAAAAAAu);
  EXPECT_EQ(guest_read32(kDataSectionAddress), 0xAAAAAAAAu);
}

TEST_F(VerifyApplicationTest, LoaderErrorsOfTheExpectedDigestAreReturned) {
  PidataWriter data;
  data.zero(4);
  PefLoaderSpec loader;
  // The import name table ends at index 398, so 398 imports are one too few: the digest matches
  // and the loader itself refuses the file.
  loader.import_classes.assign(398, 0);
  Bytes app = build_pef(game_shaped_spec({}, data, loader));
  EXPECT_EQ(verify_application(app, digest(app)), "import count differs from the recompiled build");
  // An expected digest in another form than 40 lower-case digits never matches.
  std::string upper = digest(app);
  for (char& ch : upper) ch = char(std::toupper(ch));
  // A match would run the loader and give the import count error again, so a different result
  // shows the comparison is case-sensitive.
  EXPECT_NE(verify_application(app, upper), "import count differs from the recompiled build");
}

TEST_F(VerifyApplicationTest, TheProgramChecksAgainstItsBuiltInDigest) {
  Bytes app = application();
  // If the two digests were equal, the call below would take the loading path and no refusal text
  // would come back.
  ASSERT_NE(digest(app), expected_application_digest());
  std::optional<std::string> err = verify_application(app);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "this is not the Vexhold application this port was built from (SHA-1 " + digest(app) +
                      ", expected " + expected_application_digest() + ")");
}

}  // namespace VH_TEST_UNIT
