// The mark of the program runs: the count they must enter and the list of routines they
// cannot enter, judged against their records.
#include <gtest/gtest.h>

#include "support/program_runs_mark.h"

namespace VH_TEST_UNIT {

namespace {

// The part must lie within one line; an empty list gives false. Callers pass the telling piece of
// a note, so the rest of its wording stays free.
bool has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(ProgramRunsMark, TheMarkAndTheListAreReadOrRefusedWithTheLine) {
  std::string why;
  // Comment and blank lines before the entry are passed over, so the count is found on the third
  // line.
  EXPECT_EQ(coverage::parse_runs_mark("# the mark\n\nentered: 883\n", &why), std::optional<size_t>(883));
  // A text with no entry at all has no line to blame and gets its own message; otherwise the
  // message gives the offending line, counted from 1.
  const struct {
    const char* text;
    const char* why;
  } bad_marks[] = {{"# nothing\n", "no \"entered: <count>\" line"},
                   {"entered: many\n", "line 1 is not"},
                   {"entered: 12\nroutines: 3\n", "line 2 is not"}};
  for (const auto& c : bad_marks) {
    EXPECT_FALSE(coverage::parse_runs_mark(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // Spaces around the name and the reason are dropped, so "  ddp_send :x" reads as ddp_send with
  // reason x. Spaces inside a reason are kept.
  const auto list = coverage::parse_unreachable("# why\nopen_stream: needs a network transport\n\n  ddp_send :x\n", &why);
  ASSERT_TRUE(list) << why;
  const std::map<std::string, std::string> expected = {{"open_stream", "needs a network transport"}, {"ddp_send", "x"}};
  EXPECT_EQ(*list, expected);
  const struct {
    const char* text;
    const char* why;
  } bad_lists[] = {{"open_stream\n", "line 1 is not"},
                   {"open_stream:   \n", "line 1 is not"},
                   {"two words: reason\n", "line 1 is not"},
                   {"a: one\nb: two\na: three\n", "line 3 names a a second time"}};
  for (const auto& c : bad_lists) {
    EXPECT_FALSE(coverage::parse_unreachable(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(ProgramRunsMark, TheRunsAreHeldToTheMarkAndTheListToWhatTheyCannotEnter) {
  const std::vector<coverage::ListedRoutine> listed = {
      {"start", "start"}, {"tick", "tick"}, {"draw", "draw"}, {"open_stream", "open_stream"}, {"credits", "credits"}};
  const std::map<std::string, std::string> modules = {{"start", "shell"}, {"credits", "shell"}, {"draw", "render"}};
  const std::map<std::string, std::string> unreachable = {{"open_stream", "needs a network transport"}};
  coverage::EnteredRecords records;
  records.files = 2;
  // The last name is not in the listed table, so it must not raise the count: two are entered, not
  // three.
  records.names = {"start", "tick", "not_a_routine"};

  // At the mark: passes, and names what is still open.
  coverage::RunsVerdict v = coverage::judge_program_runs(listed, modules, records, 2, unreachable, "M", "L");
  EXPECT_TRUE(v.pass);
  EXPECT_EQ(v.entered, 2u);
  // Of five listed, start and tick are entered and open_stream is excused, which leaves 5 - 2 - 1
  // = 2: draw and credits, named below under their modules.
  EXPECT_TRUE(has(v.notes, "entered 2 of 5 routines (mark 2), 1 listed as unreachable on this system, 2 neither"));
  EXPECT_TRUE(has(v.notes, "render (1): draw")) << v.notes.back();
  EXPECT_TRUE(has(v.notes, "shell (1): credits"));
  EXPECT_FALSE(has(v.notes, "set \"entered"));

  // Past the mark: passes and gives the line to set; below it: fails.
  v = coverage::judge_program_runs(listed, modules, records, 1, unreachable, "M", "L");
  EXPECT_TRUE(v.pass);
  EXPECT_TRUE(has(v.notes, "set \"entered: 2\" in M"));
  v = coverage::judge_program_runs(listed, modules, records, 3, unreachable, "M", "L");
  EXPECT_FALSE(v.pass);
  EXPECT_TRUE(has(v.failures, "entered 2 of the 5 routines, fewer than the mark of 3 (M)"));

  // A listed routine that was entered after all, or that the table does not have, fails.
  records.names.insert("open_stream");
  // The extra routine lifts the count above the mark of 2, so the stale list entry alone must
  // cause the failure.
  v = coverage::judge_program_runs(listed, modules, records, 2, unreachable, "M", "L");
  EXPECT_FALSE(v.pass);
  EXPECT_TRUE(has(v.failures, "open_stream is listed as one the runs cannot enter (needs a network transport), yet"));
  // Taken out again so that the next verdict can fail just for the unknown name.
  records.names.erase("open_stream");
  v = coverage::judge_program_runs(listed, modules, records, 2, {{"gone", "x"}}, "M", "L");
  EXPECT_FALSE(v.pass);
  EXPECT_TRUE(has(v.failures, "L names gone, which is no routine of the routine table"));

  // No records at all fails, whatever the mark.
  v = coverage::judge_program_runs(listed, modules, coverage::EnteredRecords{}, 0, unreachable, "M", "L");
  EXPECT_FALSE(v.pass);
  EXPECT_TRUE(has(v.failures, "left no records"));
}

}  // namespace

}  // namespace VH_TEST_UNIT
