/*
 * Answers guest calls about the machine, the time, strings and a few low-memory globals. Each
 * handler near the end takes its arguments from the registers, calls one of the plain functions
 * above it or the platform layer, and puts any result in r3 or at a guest address. Nothing is
 * remembered in host variables here: the machine description is constant, and the settable globals
 * live in guest low memory, where guest code can also read them directly.
 */
#include "runtime/os_utilities.h"

#include <cstdio>
#include <cstring>

#include "platform/host_os.h"
#include "platform/platform.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/startup.h"

namespace {

constexpr uint32_t kCurApNameAddress = 0x0910;
constexpr uint32_t kGrayRgnAddress = 0x09EE;
constexpr uint32_t kMBarHeightAddress = 0x0BAA;

constexpr int16_t kGestaltUndefSelectorErr = -5551;
// 66 years of 365 days plus 17 leap days make 24107 days, times 86400 seconds.
constexpr uint32_t kMacEpochOffset = 2082844800u;  // 1904-01-01 to 1970-01-01, in seconds

// Packs the first character into the highest byte, as the guest holds a selector in a register:
// alis becomes 0x616C6973. The array type admits only literals of exactly four characters, so
// shorter names carry their trailing spaces.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

struct GestaltAnswer {
  uint32_t selector, response;
};

// The machine the game sees: a PowerPC Macintosh on system 7.6.1 with colour QuickDraw,
// 64 MB, QuickTime and Sound Manager 3.2, and no AppleTalk.
constexpr GestaltAnswer kGestalt[] = {
    {fourcc("alis"), 1},          {fourcc("cfrg"), 1},          {fourcc("fold"), 1},
    {fourcc("mixd"), 1},          {fourcc("ppcf"), 1},          {fourcc("cput"), 0x00000104},
    {fourcc("evnt"), 7},          {fourcc("fpu "), 0},          {fourcc("vm  "), 0},
    {fourcc("fs  "), 0x0000001E}, {fourcc("hdwr"), 0x00000080}, {fourcc("icmp"), 0x00000250},
    {fourcc("kbd "), 5},          {fourcc("lram"), 0x04000000}, {fourcc("ram "), 0x04000000},
    {fourcc("mach"), 68},         {fourcc("mmu "), 3},          {fourcc("proc"), 3},
    {fourcc("tmgr"), 3},          {fourcc("os  "), 0x0000003E}, {fourcc("qd  "), 0x00000230},
    {fourcc("qdrw"), 0x0000000F}, {fourcc("qtim"), 0x02508000}, {fourcc("sm  "), 0x00000300},
    {fourcc("smvr"), 0x03208000}, {fourcc("snd "), 0x00000F3F}, {fourcc("sysa"), 2},
    {fourcc("sysv"), 0x00000761},
};

// Built with an explicit length of four, so a selector containing zero bytes still gives four
// characters.
std::string selector_text(uint32_t selector) {
  char text[5] = {char(selector >> 24), char(selector >> 16), char(selector >> 8), char(selector), 0};
  return std::string(text, 4);
}

bool is_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// A plain scan that returns the first match. The optional is needed because 0 is a real answer for
// some selectors and must stay distinct from an undefined one.
std::optional<uint32_t> gestalt_lookup(uint32_t selector) {
  for (const GestaltAnswer& a : kGestalt)
    if (a.selector == selector) return a.response;
  return std::nullopt;
}

void write_sys_environs(uint32_t addr) {
  guest_write16(addr + 0, 2);        // environsVersion
  guest_write16(addr + 2, 21);       // machineType
  // The same version number as the sysv answer in kGestalt; change both together, or the guest
  // gets two different systems depending on which call it uses.
  guest_write16(addr + 4, 0x0761);   // systemVersion
  guest_write16(addr + 6, 3);        // processor
  guest_write8(addr + 8, 1);         // hasFPU
  guest_write8(addr + 9, 1);         // hasColorQD
  guest_write16(addr + 10, 5);       // keyBoardType
  guest_write16(addr + 12, 0);       // atDrvrVersNum
  guest_write16(addr + 14, 0xFFFF);  // sysVRefNum -1
}

uint32_t mac_date_from_unix(int64_t unix_seconds) {
  // The sum is cut to 32 bits: Unix time 0 gives 2082844800, and the result starts again from 0 at
  // Unix time 2212122496.
  return uint32_t(uint64_t(unix_seconds) + kMacEpochOffset);
}

int compare_mac_strings(const std::string& a, const std::string& b, bool case_sensitive) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    // Plain char may be signed, which would sort bytes from 0x80 below the ASCII letters.
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (!case_sensitive) {
      // Folding upwards also decides the order against the characters between Z and a: without
      // case sensitivity a sorts before the underscore (0x41 < 0x5F), with it after (0x61 > 0x5F).
      if (x >= 'a' && x <= 'z') x = uint8_t(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = uint8_t(y - 'a' + 'A');
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string num_to_string(int32_t value) {
  // The longest text, -2147483648, takes 11 characters and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

int32_t string_to_num(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && is_space(uint8_t(text[i]))) ++i;
  bool negative = false;
  // Takes one sign at most; a second one ends the number before any digit, so +-5 gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  // The negative range reaches one further than the positive one, so -2147483648 is read exactly
  // and -99999999999 stops at it.
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Clamping after every digit also keeps the 64-bit value from overflowing, however long the
    // text is.
    if (magnitude > limit) magnitude = limit;  // stays at the limit for any further digits
  }
  return int32_t(negative ? -magnitude : magnitude);
}

void c_to_pascal_in_place(uint32_t addr) {
  uint32_t len = 0;
  while (len < 255 && guest_read8(addr + len) != 0) ++len;
  // The length is measured before the move, which covers the terminator. The ranges overlap, hence
  // memmove. The result takes len + 1 bytes: abc and its zero become 3, a, b, c in the same four
  // bytes.
  std::memmove(guest_ptr(addr + 1), guest_ptr(addr), len);
  guest_write8(addr, uint8_t(len));
}

void pascal_to_c_in_place(uint32_t addr) {
  // Read first, because the move puts the first character over the length byte. The terminator
  // then lands where the last character was.
  uint32_t len = guest_read8(addr);
  std::memmove(guest_ptr(addr), guest_ptr(addr + 1), len);
  guest_write8(addr + len, 0);
}

namespace {

// Handlers. Arguments in r3 onwards; results in r3.

void h_Gestalt(GuestContext& ctx) {
  // Both arguments are copied out first, since r3 is reused for the result code.
  uint32_t selector = ctx.r[3], response_addr = ctx.r[4];
  std::string name = selector_text(selector);
  std::optional<uint32_t> answer = gestalt_lookup(selector);
  if (!answer) {
    log_print(LOG_HLE | LOG_UNIMPL, "  Gestalt('%s') undefined\n", name.c_str());
    ctx.r[3] = result_code(kGestaltUndefSelectorErr);
    return;
  }
  // An undefined selector returns above without touching the response; a nil address skips the
  // store but still reports success.
  if (response_addr) guest_write32(response_addr, *answer);
  log_print(LOG_HLE, "  Gestalt('%s') = %08X\n", name.c_str(), *answer);
  ctx.r[3] = 0;
}

// Any version asked gets the version-2 record. A nil record address gets nothing, rather
// than a record written over low memory.
void h_SysEnvirons(GuestContext& ctx) {
  if (ctx.r[4]) write_sys_environs(ctx.r[4]);
  ctx.r[3] = 0;
}

void h_TickCount(GuestContext& ctx) { ctx.r[3] = uint32_t(mac_ticks()); }

void h_GetDateTime(GuestContext& ctx) {
  if (ctx.r[3]) guest_write32(ctx.r[3], mac_date_from_unix(platform::wall_clock_seconds()));
}

// Blocks the main thread; interrupt-time work waits for the next poll. The final ticks
// are the start ticks plus the delay, whatever the clock reads after the sleep.
void h_Delay(GuestContext& ctx) {
  uint32_t ticks = ctx.r[3], final_addr = ctx.r[4];
  uint32_t start = uint32_t(mac_ticks());
  // 60 ticks make a second and the division rounds down: 6 ticks sleep 100 ms, 1 tick sleeps 16
  // ms.
  uint32_t ms = ticks * 1000u / 60u;
  if (ms) platform::sleep_ms(ms);
  if (final_addr) guest_write32(final_addr, start + ticks);
}

void h_EqualString(GuestContext& ctx) {
  // Only the low byte of r5 counts as the flag.
  bool case_sensitive = uint8_t(ctx.r[5]) != 0;
  int order = compare_mac_strings(read_str255(ctx.r[3]), read_str255(ctx.r[4]), case_sensitive);
  ctx.r[3] = order == 0 ? 1 : 0;
}

void h_IUCompString(GuestContext& ctx) {
  // Case never matters here. A result of -1 is sign-extended, so r3 holds 0xFFFFFFFF.
  ctx.r[3] = uint32_t(int32_t(compare_mac_strings(read_str255(ctx.r[3]), read_str255(ctx.r[4]), false)));
}

void h_NumToString(GuestContext& ctx) { write_str255(ctx.r[4], num_to_string(int32_t(ctx.r[3]))); }

void h_StringToNum(GuestContext& ctx) {
  guest_write32(ctx.r[4], uint32_t(string_to_num(read_str255(ctx.r[3]))));
}

// Both conversions leave r3 alone, so the guest gets the string's own address back as the result.
void h_c2pstr(GuestContext& ctx) { c_to_pascal_in_place(ctx.r[3]); }
void h_p2cstr(GuestContext& ctx) { pascal_to_c_in_place(ctx.r[3]); }

void h_DebugStr(GuestContext& ctx) {
  std::string text = read_str255(ctx.r[3]);
  // The guest's text is passed as an argument and not as the format, so percent signs in it print
  // as they are. Execution goes on afterwards.
  log_print(LOG_HLE | LOG_UNIMPL, "DebugStr: %.*s\n", int(text.size()), text.c_str());
}

void h_SysBeep(GuestContext&) { platform::beep(); }

// Returns the address of the name itself, while the getters below return the value stored in their
// global.
void h_LMGetCurApName(GuestContext& ctx) { ctx.r[3] = kCurApNameAddress; }
void h_LMGetCurDirStore(GuestContext& ctx) { ctx.r[3] = guest_read32(kCurDirStoreAddress); }
void h_LMGetGrayRgn(GuestContext& ctx) { ctx.r[3] = guest_read32(kGrayRgnAddress); }
void h_LMGetMBarHeight(GuestContext& ctx) { ctx.r[3] = guest_read16(kMBarHeightAddress); }
void h_LMGetTEScrpLength(GuestContext& ctx) { ctx.r[3] = guest_read16(kTEScrpLengthAddress); }
void h_LMSetMBarHeight(GuestContext& ctx) { guest_write16(kMBarHeightAddress, uint16_t(ctx.r[3])); }
void h_LMSetTEScrpLength(GuestContext& ctx) { guest_write16(kTEScrpLengthAddress, uint16_t(ctx.r[3])); }

VH_REGISTER_HANDLER("Gestalt", h_Gestalt);
VH_REGISTER_HANDLER("SysEnvirons", h_SysEnvirons);
VH_REGISTER_HANDLER("TickCount", h_TickCount);
VH_REGISTER_HANDLER("GetDateTime", h_GetDateTime);
VH_REGISTER_HANDLER("Delay", h_Delay);
VH_REGISTER_HANDLER("EqualString", h_EqualString);
VH_REGISTER_HANDLER("IUCompString", h_IUCompString);
VH_REGISTER_HANDLER("NumToString", h_NumToString);
VH_REGISTER_HANDLER("StringToNum", h_StringToNum);
VH_REGISTER_HANDLER("c2pstr", h_c2pstr);
VH_REGISTER_HANDLER("p2cstr", h_p2cstr);
VH_REGISTER_HANDLER("DebugStr", h_DebugStr);
VH_REGISTER_HANDLER("SysBeep", h_SysBeep);
VH_REGISTER_HANDLER("LMGetCurApName", h_LMGetCurApName);
VH_REGISTER_HANDLER("LMGetCurDirStore", h_LMGetCurDirStore);
VH_REGISTER_HANDLER("LMGetGrayRgn", h_LMGetGrayRgn);
// One handler serves both names, so they cannot drift apart.
VH_REGISTER_HANDLER("GetMBarHeight", h_LMGetMBarHeight);
VH_REGISTER_HANDLER("LMGetMBarHeight", h_LMGetMBarHeight);
VH_REGISTER_HANDLER("LMGetTEScrpLength", h_LMGetTEScrpLength);
VH_REGISTER_HANDLER("LMSetMBarHeight", h_LMSetMBarHeight);
VH_REGISTER_HANDLER("LMSetTEScrpLength", h_LMSetTEScrpLength);

}  // namespace
