#include "runtime/translated.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/entered_routines.h"
#include "runtime/fatal.h"
#include "runtime/registry.h"

HostRoutine code_map[kCodeMapSlots];
uint32_t recent_entries[256];
uint32_t entry_count = 0;
uint8_t trace_enabled = 0;

namespace {
const RoutineEntry* g_table = nullptr;
size_t g_table_size = 0;
std::vector<uint8_t> g_watch_map;
// The vectors routine_vector made for the table in place: routine, vector.
std::vector<std::pair<HostRoutine, uint32_t>> g_routine_vectors;

inline uint32_t slot_of(uint32_t address) { return (address - kCodeSectionAddress) >> 2; }
// Watchable addresses: the code section and the stand-ins above it, below the data section.
constexpr uint32_t kWatchSpan = kDataSectionAddress - kCodeSectionAddress;

// Words from the code section's start up to the table's last row, which covers the stand-in
// addresses of routines without a known guest address.
size_t watch_slots() {
  size_t slots = kCodeMapSlots;
  for (size_t i = 0; i < g_table_size; ++i) {
    uint32_t off = g_table[i].address - kCodeSectionAddress;
    if (off < kWatchSpan && off / 4 + 1 > slots) slots = off / 4 + 1;
  }
  return slots;
}

// The record of entered routines (VH_TEST_ENTERED_DIR): entries counted by word for the
// table in place, and the names of the routines that ran under the tables before it.
struct EnteredRecord {
  std::string dir;  // empty: nothing is recorded
  std::string file;
  std::vector<uint32_t> counts;
  std::set<std::string> names;
};
EnteredRecord g_entered;
// Plain words, set during static initialisation by the translation.
const RoutineEntry* g_recorded_rows = nullptr;
size_t g_recorded_count = 0;

// Moves the counts of the table in place into the names.
void collect_entered() {
  if (g_entered.counts.empty()) return;
  std::set<HostRoutine> recorded;
  for (size_t i = 0; i < g_recorded_count; ++i) recorded.insert(g_recorded_rows[i].host);
  for (size_t i = 0; i < g_table_size; ++i) {
    uint32_t off = g_table[i].address - kCodeSectionAddress;
    if (off < kWatchSpan && off / 4 < g_entered.counts.size() && g_entered.counts[off / 4] != 0 &&
        (!g_recorded_rows || recorded.count(g_table[i].host)))
      g_entered.names.insert(g_table[i].name);
  }
  std::fill(g_entered.counts.begin(), g_entered.counts.end(), 0);
}

// Counting for the table in place, into the folder the environment names now. A record
// made for another folder is saved there first.
void begin_entry_counts() {
  const char* env = std::getenv("VH_TEST_ENTERED_DIR");
  const std::string dir = env ? env : "";
  if (dir != g_entered.dir) {
    save_entered_routines();
    g_entered = EnteredRecord{};
    g_entered.dir = dir;
    static bool saved_at_exit = false;
    if (!dir.empty() && !saved_at_exit) {
      saved_at_exit = true;
      std::atexit(save_entered_routines);
    }
  }
  g_entered.counts.assign(dir.empty() ? 0 : watch_slots(), 0);
  if (dir.empty()) trace_enabled &= uint8_t(~kTraceRecord);
  else trace_enabled |= kTraceRecord;
}
}  // namespace

void set_routine_table(const RoutineEntry* rows, size_t count) {
  collect_entered();
  g_table = rows;
  g_table_size = count;
  begin_entry_counts();
}

void build_code_map() {
  std::memset(code_map, 0, sizeof code_map);
  g_routine_vectors.clear();
  for (size_t i = 0; i < g_table_size; ++i) {
    uint32_t off = g_table[i].address - kCodeSectionAddress;
    if (off < kCodeSectionSize) code_map[off >> 2] = g_table[i].host;
  }
  g_watch_map.clear();
  trace_enabled = 0;
  collect_entered();
  begin_entry_counts();
  const char* watch = std::getenv("VH_WATCH");
  if (!watch) return;
  // One byte per watchable word.
  size_t slots = watch_slots();
  g_watch_map.assign(slots, 0);
  std::string_view rest = watch;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    for (size_t i = 0; i < g_table_size; ++i) {
      uint32_t off = g_table[i].address - kCodeSectionAddress;
      if (off / 4 >= slots) continue;
      if (piece == "*" || piece == g_table[i].name) {
        g_watch_map[off >> 2] = 1;
        trace_enabled |= kTraceWatch;
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

void place_routine(uint32_t address, HostRoutine host) {
  uint32_t off = address - kCodeSectionAddress;
  if (off < kCodeSectionSize) code_map[off >> 2] = host;
}

void trace_call(GuestContext& ctx, uint32_t address) {
  uint32_t slot = slot_of(address);
  if ((trace_enabled & kTraceRecord) && slot < g_entered.counts.size()) ++g_entered.counts[slot];
  if (slot >= g_watch_map.size() || !g_watch_map[slot]) return;
  // A watched slot is a row's own address, which the table's sorted lookup names.
  const char* name = guest_function_name(address);
  // One write per line: a watch of every routine prints millions of lines, and the C
  // library of the Windows build writes an unbuffered stream a piece of the format at a
  // time, each piece a system call (under wine, a round trip to its server).
  char line[512];
  const int n = std::snprintf(line, sizeof line, "-> %.400s(%08X, %08X, %08X, %08X) LR=%08X\n", name, ctx.r[3],
                              ctx.r[4], ctx.r[5], ctx.r[6], ctx.lr);
  if (n > 0) std::fwrite(line, 1, size_t(n), stderr);
}

void set_recorded_routines(const RoutineEntry* rows, size_t count) {
  g_recorded_rows = rows;
  g_recorded_count = count;
}

void entry_stood_in(uint32_t address) {
  uint32_t slot = slot_of(address);
  if ((trace_enabled & kTraceRecord) && slot < g_entered.counts.size() && g_entered.counts[slot] != 0)
    --g_entered.counts[slot];
}

void save_entered_routines() {
  if (g_entered.dir.empty()) return;
  collect_entered();
  if (g_entered.names.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(g_entered.dir, ec);
  if (g_entered.file.empty()) {
    // Processes of one test run share the folder; each keeps its one file, rewritten
    // whole by a later save.
    std::random_device random;
    char name[48];
    std::snprintf(name, sizeof name, "entered-%08x%08x.txt", unsigned(random()), unsigned(random()));
    g_entered.file = (std::filesystem::path(g_entered.dir) / name).string();
  }
  FILE* f = std::fopen(g_entered.file.c_str(), "wb");  // one line feed per name on every host
  bool written = f != nullptr;
  if (f) {
    for (const std::string& name : g_entered.names) written = std::fprintf(f, "%s\n", name.c_str()) > 0 && written;
    written = std::fclose(f) == 0 && written;
  }
  if (!written) std::fprintf(stderr, "VH_TEST_ENTERED_DIR: cannot write %s\n", g_entered.file.c_str());
}

namespace {
// The number of rows whose start is not above the address (rows are in ascending order).
size_t rows_not_above(uint32_t address) {
  size_t lo = 0, hi = g_table_size;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (g_table[mid].address <= address) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
}  // namespace

const char* guest_function_name(uint32_t address) {
  size_t n = rows_not_above(address);
  if (n == 0) return "?";
  const RoutineEntry& row = g_table[n - 1];
  constexpr uint32_t kCodeEnd = kCodeSectionAddress + kCodeSectionSize;
  // A row past the code section is the stand-in of a routine without a guest address: it
  // names its own word only. Any other address past the code section (the data section
  // among them) belongs to the last routine of the code section.
  if (row.address < kCodeEnd || address - row.address < 4) return row.name;
  n = rows_not_above(kCodeEnd - 1);
  return n == 0 ? "?" : g_table[n - 1].name;
}

void dispatch_not_a_start(uint32_t address) {
  fatal_format("indirect branch to %08X, inside %s, is not a function start", address,
               guest_function_name(address));
}

void dispatch_outside_code(GuestContext& ctx, uint32_t address) {
  // A routine without a known guest address is reached indirectly only through a vector
  // routine_vector made for it; any other branch to its stand-in word is a fault.
  for (const auto& [host, vector] : g_routine_vectors)
    if (guest_read32(vector) == address && address - kCodeSectionAddress >= kCodeSectionSize) return host(ctx);
  uint32_t off = address - kImportTrapArea;
  if (address >= kImportTrapArea && off / 4 < kImportCount && (off & 3) == 0) {
    import_trap(ctx, off / 4);
    return;
  }
  fatal_format("indirect branch to unmapped address %08X (LR %08X)", address, ctx.lr);
}

bool vector_names_routine(uint32_t vector) {
  if (vector == 0 || !guest_range_committed(vector, 8)) return false;
  const uint32_t code = guest_read32(vector);
  const uint32_t offset = code - kCodeSectionAddress;
  if (offset < kCodeSectionSize) return code_map[offset >> 2] != nullptr;
  for (const auto& [host, made] : g_routine_vectors)
    if (guest_read32(made) == code) return true;
  const uint32_t trap = code - kImportTrapArea;
  return code >= kImportTrapArea && trap / 4 < kImportCount && (trap & 3) == 0;
}

uint32_t routine_vector(HostRoutine host) {
  std::vector<std::pair<HostRoutine, uint32_t>>& made = g_routine_vectors;
  uint32_t code = 0;
  for (size_t i = 0; i < g_table_size && code == 0; ++i)
    if (g_table[i].host == host) code = g_table[i].address;
  if (code == 0) return 0;
  auto it = std::find_if(made.begin(), made.end(), [&](const auto& m) { return m.first == host; });
  if (it != made.end() && guest_read32(it->second) == code && guest_read32(it->second + 4) == kGameTocValue)
    return it->second;
  // None yet for this table, or its bytes were overwritten since (tests set memory up anew).
  uint32_t vector = system_alloc(8, 4);
  guest_write32(vector, code);
  guest_write32(vector + 4, kGameTocValue);
  if (it != made.end())
    it->second = vector;
  else
    made.emplace_back(host, vector);
  return vector;
}

uint32_t call_guest(GuestContext& ctx, uint32_t vector, const uint32_t* args, int count) {
  GuestContext saved = ctx;
  uint32_t code = guest_read32(vector);
  uint32_t toc = guest_read32(vector + 4);
  uint32_t sp = (ctx.r[1] - 1024) & ~uint32_t(15);
  guest_write32(sp, ctx.r[1]);
  ctx.r[1] = sp;
  int n = count < 0 ? 0 : (count > 8 ? 8 : count);
  for (int i = 0; i < n; ++i) ctx.r[3 + i] = args[i];
  ctx.r[2] = toc;
  ctx.lr = 0;
  dispatch_indirect(ctx, code);
  uint32_t result = ctx.r[3];
  ctx = saved;
  return result;
}

uint32_t ppc_mfcr(const GuestContext& ctx) {
  uint32_t v = 0;
  for (int i = 0; i < 32; ++i)
    if (ctx.cr[i]) v |= 0x80000000u >> i;
  return v;
}

void ppc_fcmp(GuestContext& ctx, int field, double a, double b) {
  uint8_t* f = &ctx.cr[field * 4];
  if (std::isnan(a) || std::isnan(b)) {
    f[0] = 0, f[1] = 0, f[2] = 0, f[3] = 1;
  } else {
    f[0] = a < b, f[1] = a > b, f[2] = a == b, f[3] = 0;
  }
}

double ppc_fctiw(double x, int truncate) {
  uint32_t low;
  if (std::isnan(x) || x <= -2147483648.0) low = 0x80000000u;
  else if (x >= 2147483647.0) low = 0x7FFFFFFFu;
  else low = uint32_t(int32_t(truncate ? std::trunc(x) : std::nearbyint(x)));
  uint64_t bits = (uint64_t(0xFFF80000u) << 32) | low;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

int32_t ppc_sraw(GuestContext& ctx, int32_t value, uint32_t amount) {
  if (amount & 0x20) {
    ctx.xer_ca = value < 0 ? 1 : 0;
    return value < 0 ? -1 : 0;
  }
  uint32_t n = amount & 0x1F;
  int32_t result = value >> n;
  bool lost = n != 0 && (uint32_t(value) & ((1u << n) - 1)) != 0;
  ctx.xer_ca = (value < 0 && lost) ? 1 : 0;
  return result;
}
