/*
 * Collects the global declarations into one list, checks their layout, and ties function words to
 * code addresses. Constructing a DeclaredData appends to the list, and the other functions read
 * it, the checker and the placer through a list passed in by the caller. The checker returns its
 * findings as text, while placement stops the program at the first bad vector. Placement reads
 * guest memory, so the data section must be loaded and the code map built before it runs.
 */
#include "game/data_section.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "game/kit.h"
#include "runtime/fatal.h"
#include "translation/program.h"

namespace game {

// Reserves one 4-byte code word per table row, so the synthetic addresses stay clear of real
// routines as long as the distinct routines number no more than the rows.
static_assert(kSyntheticVectorCode + 4 * detail::kRowCount <= detail::kListedAddress[0],
              "the synthetic vectors' code words lie below the first routine of the table");

namespace {
std::vector<DataDeclaration>& declarations() {
  // A function-local static is built on first use, so declarations made during static
  // initialisation in other modules find a live list whatever order the modules initialise in.
  static std::vector<DataDeclaration> list;
  return list;
}

const char* kind_name(DataKind k) {
  switch (k) {
    case DataKind::variable: return "variable";
    case DataKind::slot: return "slot";
    case DataKind::function: return "function word";
    case DataKind::jump_table: return "jump table";
  }
  return "?";
}

std::string describe(const DataDeclaration& d) {
  // A long name is cut to fit the buffer; snprintf still terminates the text.
  char text[160];
  std::snprintf(text, sizeof text, "%s (%s at r2-%u, %u bytes)", d.name, kind_name(d.kind), d.below, d.size);
  return text;
}

// Leaves out the name, which the caller has already matched, and the form, so two declarations
// differing only in form count as alike.
bool same_layout(const DataDeclaration& a, const DataDeclaration& b) {
  return a.kind == b.kind && a.below == b.below && a.size == b.size && a.storage == b.storage &&
         a.routine == b.routine;
}

// Name of the program's routine whose host function is `host`, for messages.
const char* routine_name(HostRoutine host) {
  size_t n = 0;
  const RoutineEntry* rows = program_routine_table(&n);
  for (size_t i = 0; i < n; ++i)
    if (rows[i].host == host) return rows[i].name;
  return "?";
}
}  // namespace

const std::vector<DataDeclaration>& data_declarations() { return declarations(); }

DeclaredData::DeclaredData(const DataDeclaration& d) { declarations().push_back(d); }

std::vector<std::string> check_data_declarations(const std::vector<DataDeclaration>& list) {
  std::vector<std::string> problems;
  // One entry per distinct name; a repeated name must repeat its layout.
  std::map<std::string_view, const DataDeclaration*> by_name;
  // Holds pointers into `list`, which must not grow while the check runs.
  std::vector<const DataDeclaration*> distinct;
  for (const DataDeclaration& d : list) {
    auto [it, fresh] = by_name.emplace(d.name, &d);
    if (fresh) {
      distinct.push_back(&d);
    } else if (!same_layout(*it->second, d)) {
      // The first declaration stands for the name; a conflicting repeat is reported here but skips
      // the range and overlap checks below.
      problems.push_back("declared twice with different layouts: " + describe(*it->second) + " and " + describe(d));
    }
  }
  for (const DataDeclaration* d : distinct) {
    // Widened to 64 bits so that adding the size cannot wrap at 32 bits and pass as in range.
    uint64_t start = uint64_t(kGameTocValue) - d->below;
    if (d->size == 0 || d->below == 0 || start < kDataSectionAddress ||
        start + d->size > uint64_t(kDataSectionAddress) + kDataSectionSize)
      problems.push_back("outside the data section: " + describe(*d));
  }
  // Overlaps: sort by start and compare each with the ones that begin before it ends.
  std::sort(distinct.begin(), distinct.end(),
            [](const DataDeclaration* a, const DataDeclaration* b) { return a->below > b->below; });
  for (size_t i = 0; i < distinct.size(); ++i) {
    uint64_t end_i = uint64_t(kGameTocValue) - distinct[i]->below + distinct[i]->size;
    for (size_t j = i + 1; j < distinct.size(); ++j) {
      uint64_t start_j = uint64_t(kGameTocValue) - distinct[j]->below;
      // A larger `below` is a lower address, so starts ascend and no later entry can overlap
      // either. With 8 bytes at r2-100, the end is r2-92: a global at r2-96 overlaps, one at r2-92
      // does not.
      if (start_j >= end_i) break;
      problems.push_back("overlapping globals: " + describe(*distinct[i]) + " and " + describe(*distinct[j]));
    }
  }
  return problems;
}

void place_vector_routines(const std::vector<DataDeclaration>& list) {
  for (const DataDeclaration& d : list) {
    if (d.kind != DataKind::function || d.routine == nullptr) continue;
    uint32_t word = kGameTocValue - d.below;
    uint32_t vector = guest_read32(word);
    // Unsigned subtraction wraps for an address below the section, so one comparison covers both
    // ends; the 8 keeps a whole two-word vector inside.
    if (vector - kDataSectionAddress > kDataSectionSize - 8) {
      fatal_error("%s: the function word r2-%u of %s holds %08X, which is no transition vector in the data section",
                  routine_name(d.routine), d.below, d.name, vector);
    }
    uint32_t code = guest_read32(vector);
    uint32_t offset = code - kCodeSectionAddress;
    if (offset >= kCodeSectionSize || (code & 3) != 0) {
      fatal_error("%s: its transition vector (r2-%u, %s) holds code address %08X, outside the code section or "
                  "not word-aligned",
                  routine_name(d.routine), d.below, d.name, code);
    }
    // The map has one entry per 4-byte instruction word: offset 0x100 is entry 64. Finding the
    // same routine there is accepted, since several function words may lead to it.
    HostRoutine there = code_map[offset >> 2];
    if (there != nullptr && there != d.routine) {
      fatal_error("%s: its transition vector (r2-%u, %s) holds code address %08X, where %s starts",
                  routine_name(d.routine), d.below, d.name, code, guest_function_name(code));
    }
    place_routine(code, d.routine);
  }
}

uint32_t synthetic_vector_code(size_t index) {
  const std::vector<DataDeclaration>& list = declarations();
  if (index >= list.size() || list[index].kind != DataKind::function || !list[index].routine) return 0;
  // One word per distinct routine, numbered in the order the routines first appear.
  std::vector<HostRoutine> seen;
  // Stopping at `index` is enough, because later declarations cannot change the numbering. For
  // routines A, B, A, indices 0 and 2 both get the base address and index 1 gets base + 4.
  for (size_t i = 0; i <= index; ++i) {
    const DataDeclaration& d = list[i];
    if (d.kind == DataKind::function && d.routine && std::find(seen.begin(), seen.end(), d.routine) == seen.end())
      seen.push_back(d.routine);
  }
  size_t k = size_t(std::find(seen.begin(), seen.end(), list[index].routine) - seen.begin());
  return kSyntheticVectorCode + 4 * uint32_t(k);
}

}  // namespace game
