// The data-section list: what the modules declare, the overlap check, and the routines
// placed at the code addresses their transition vectors hold.
#include <algorithm>
#include <string>

#include "game/data_section.h"
#include "game/world/mathematics.h"
#include "support/game_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::DataDeclaration;
using game::DataKind;

// Scans the list in order and returns a pointer into it, so the first entry of a name wins even
// though the check lets a name be declared twice the same way. With no match it gives nullptr,
// which the caller must test before using the result.
const DataDeclaration* find(const char* name) {
  for (const DataDeclaration& d : game::data_declarations())
    if (std::string(d.name) == name) return &d;
  return nullptr;
}

// Ends each report line with a newline, so a check that found nothing joins to "" and can be
// compared with that directly.
std::string joined(const std::vector<std::string>& v) {
  std::string all;
  for (const std::string& s : v) all += s + "\n";
  return all;
}

TEST(DataSection, TheModulesDeclarationsAreListedAndConsistent) {
  struct Expect {
    const char* name;
    DataKind kind;
    uint32_t below, size;
  };
  // The third number counts bytes downward from r2 and the object extends upward from there. So
  // random_seed at 28928 with 2 bytes ends at 28926, where local_random_seed starts, and that one
  // ends at 28924, where tangent_table starts.
  for (const Expect& e : {Expect{"random_seed", DataKind::variable, 28928, 2},
                          Expect{"local_random_seed", DataKind::variable, 28926, 2},
                          Expect{"tangent_table", DataKind::variable, 28924, 4},
                          Expect{"sine_table", DataKind::slot, 30800, 4},
                          Expect{"kTrigC1", DataKind::variable, 28888, 8}}) {
    const DataDeclaration* d = find(e.name);
    // An assertion that ends the test, because the lines after it dereference d.
    ASSERT_NE(d, nullptr) << e.name;
    EXPECT_EQ(d->kind, e.kind) << e.name;
    EXPECT_EQ(d->below, e.below) << e.name;
    EXPECT_EQ(d->size, e.size) << e.name;
  }
  // The real list has to pass by itself, since the next test adds to it and expects an empty
  // report for its harmless additions.
  EXPECT_EQ(joined(game::check_data_declarations(game::data_declarations())), "");
}

TEST(DataSection, TheCheckReportsOverlapsMovedNamesAndStrayBytes) {
  struct Case {
    const char* what;
    std::vector<DataDeclaration> extra;
    const char* expected;  // a piece of the report; nullptr: no report
  };
  // An entry covers the bytes from r2-below up to, but not including, r2-(below - size). The stray
  // byte at 28927 is thus inside random_seed (28928 to 28926), and the 16-byte table at 28940 runs
  // up to 28924, across random_seed and local_random_seed. The neighbour at 28934 ends at 28932
  // and only touches what follows, which is no overlap.
  const Case cases[] = {
      {"a variable over random_seed's second byte", {{"stray", DataKind::variable, 28927, 1, 0, nullptr}},
       "overlapping globals: random_seed (variable at r2-28928, 2 bytes) and stray"},
      {"a jump table running into a variable", {{"table", DataKind::jump_table, 28940, 16, 0, nullptr}},
       "overlapping globals: table (jump table at r2-28940, 16 bytes) and "},
      {"random_seed again at another offset", {{"random_seed", DataKind::variable, 100, 2, 0, nullptr}},
       "declared twice with different layouts: random_seed"},
      {"bytes past the data section's start", {{"low", DataKind::slot, 32770, 4, 8, nullptr}},
       "outside the data section: low"},
      {"random_seed declared again the same way", {{"random_seed", DataKind::variable, 28928, 2, 0, nullptr}},
       nullptr},
      {"a neighbour ending where player_weapons starts", {{"next", DataKind::variable, 28934, 2, 0, nullptr}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one case's extra entry out of the next and leaves the
    // modules' own list as it was.
    std::vector<DataDeclaration> list = game::data_declarations();
    list.insert(list.end(), c.extra.begin(), c.extra.end());
    std::string report = joined(game::check_data_declarations(list));
    // Only a piece of the report is looked for, so an addition may cause further lines too. The
    // harmless cases are stricter and allow no line at all.
    if (c.expected) EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    else EXPECT_EQ(report, "");
  }
}

// --- routines reached through function pointers ------------------------------------------

struct VectorPlacementTest : GameTest {
  // A declared function word at r2-N holding a vector {code, TOC} in the data section.
  void point(uint32_t below, uint32_t vector, uint32_t code) {
    // Two steps lead to the code: the word at r2-below holds the vector's address, and the
    // vector's first word holds the code address.
    guest_write32(vector, code);
    guest_write32(vector + 4, kGameTocValue);
    set_toc_word(below, vector);
  }
};

// Works out to 01060620, as the message below spells it: a word-aligned address in the code
// section, so the only thing wrong with a vector pointing there is that a routine already occupies
// it.
constexpr uint32_t kOther = GameTest::kTestCode + 0x20;
void other(GuestContext&) {}

TEST_F(VectorPlacementTest, RoutinesLandWhereTheirVectorsPoint) {
  const std::vector<DataDeclaration> list = {
      {"isqrt_vector", DataKind::function, 40, 4, 0, game::isqrt},
      {"random_vector", DataKind::function, 44, 4, 0, game::random},
      {"unknown_vector", DataKind::function, 48, 4, 0, nullptr},  // no routine: left alone
  };
  point(40, 0x01120000, 0x01000400);
  point(44, 0x01120008, 0x01000404);
  // A value that could not be followed as a vector address. Placement gets past it only by
  // skipping declarations without a routine, since a bad word of a known routine ends the program.
  set_toc_word(48, 0xDEADBEEF);
  game::place_vector_routines(list);
  // The map has one entry for each 4-byte instruction word, counted from the start of the code
  // section, so 01000400 is entry 0x400 / 4.
  EXPECT_EQ(code_map[0x400 / 4], game::isqrt);
  EXPECT_EQ(code_map[0x404 / 4], game::random);
  ctx.r[3] = 144;
  // Goes through the guest address rather than the host function, which proves that an indirect
  // call reaches isqrt: 144 in r3 comes back as 12.
  EXPECT_EQ(call([](GuestContext& c) { dispatch_indirect(c, 0x01000400); }), 12u);
  // The same routine named by two words is placed once at its one address.
  point(52, 0x01120010, 0x01000400);
  // By now the entry already holds isqrt from the first placement. Finding the same routine there
  // is accepted, while a different one is an error.
  game::place_vector_routines({{"isqrt_vector", DataKind::function, 40, 4, 0, game::isqrt},
                               {"isqrt_again", DataKind::function, 52, 4, 0, game::isqrt}});
  EXPECT_EQ(code_map[0x400 / 4], game::isqrt);
}

TEST_F(VectorPlacementTest, BadVectorsStopStartUpNamingBoth) {
  // Gives kOther an owner with a name, which the collision message has to quote.
  add_routine(kOther, other, "other_routine");
  struct Case {
    uint32_t vector, code;
    const char* message;
  };
  // The messages are regular expressions, hence the escaped parentheses. The cases go from an
  // address outside the code section, through one not divisible by 4 and one already taken, to a
  // function word that does not lead to a vector at all.
  const Case cases[] = {
      {0x01120000, 0x01100000, "isqrt: its transition vector \\(r2-40, isqrt_vector\\) holds code address 01100000, "
                               "outside the code section"},
      {0x01120000, 0x01000402, "holds code address 01000402, outside the code section or not word-aligned"},
      {0x01120000, kOther, "isqrt: its transition vector \\(r2-40, isqrt_vector\\) holds code address 01060620, "
                           "where other_routine starts"},
      {0x02000000, 0, "isqrt: the function word r2-40 of isqrt_vector holds 02000000, which is no transition vector"},
  };
  const std::vector<DataDeclaration> list = {{"isqrt_vector", DataKind::function, 40, 4, 0, game::isqrt}};
  for (const Case& c : cases) {
    // The last case is about the function word itself, so it is stored directly; point() would
    // first try to write a vector at that address.
    if (c.vector == 0x02000000) set_toc_word(40, c.vector);
    else point(40, c.vector, c.code);
    // The placement runs in a child process, so its exit with code 1 does not end the test and the
    // loop can go on.
    EXPECT_EXIT(game::place_vector_routines(list), ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(VectorPlacementTest, TheFixtureLaysOutEveryDeclaredVector) {
  // Whatever the modules declare, each function word of a known routine reaches it.
  const std::vector<DataDeclaration>& list = game::data_declarations();
  for (size_t i = 0; i < list.size(); ++i) {
    // The fixture numbers its vectors by position in the declaration list, so i must index the
    // same list. Zero means there is no code address to check for this entry.
    uint32_t code = game::synthetic_vector_code(i);
    if (!code) continue;
    // Follows the same path as a guest call, from function word to vector to code, and then
    // compares the host routine found there with the declared one.
    uint32_t vector = guest_read32(kGameTocValue - list[i].below);
    EXPECT_EQ(guest_read32(vector), code) << list[i].name;
    EXPECT_EQ(code_map[(code - kCodeSectionAddress) / 4], list[i].routine) << list[i].name;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
