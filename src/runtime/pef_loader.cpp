/*
 * Loads a PowerPC PEF fragment from a host buffer into guest memory and makes its addresses real.
 * load_pef checks the headers, places the first two sections at fixed addresses, expanding packed
 * data through unpack_pidata, gives each import an address, and then runs each relocation list
 * through apply_relocations. Placing must come first, because relocations add to words already in
 * the sections. PefLoader carries the tables, the limits on relocation work and the error text;
 * RelocationState carries the position and bases from one instruction to the next. A failure
 * returns false at once and may leave guest memory partly written.
 */
#include "runtime/pef_loader.h"

#include <algorithm>
#include <cstring>

#include "runtime/byte_reading.h"
#include "runtime/guest_memory.h"
#include "runtime/registry.h"

namespace {
constexpr uint32_t kContainerHeaderSize = 40;
constexpr uint32_t kSectionHeaderSize = 28;
constexpr uint32_t kLoaderInfoSize = 56;
constexpr uint32_t kLibraryEntrySize = 24;
constexpr uint32_t kSymbolEntrySize = 4;
constexpr uint32_t kRelocHeaderSize = 12;
constexpr uint8_t kKindPidata = 2;
constexpr uint8_t kKindLoader = 4;
constexpr uint8_t kSymbolClassData = 1;

// A pidata argument can never usefully exceed 32 bits; longer ones are held at this value
// so that arithmetic on them cannot overflow and any write they ask for fails.
constexpr uint64_t kHugeArgument = uint64_t(1) << 40;

// Returns false so that a check can record its reason and leave in one statement.
bool fail(PefLoader& loader, const char* text) {
  loader.error = text;
  return false;
}

// Consumes one step of relocation work; false when the header's budget is spent.
bool relocation_step(PefLoader& loader) {
  // Instructions and added words both draw on this budget, so a repeated block costs something on
  // every pass even when it writes nothing.
  if (loader.relocation_steps_left == 0) return fail(loader, "relocation repeats run too long");
  --loader.relocation_steps_left;
  return true;
}

bool add_section(PefLoader& loader, RelocationState& state, const PefSection& section,
                 uint32_t index) {
  uint32_t address = 0;
  return reloc_section_address(loader, index, address) &&
         reloc_add_word(loader, state, section, address);
}

bool add_import(PefLoader& loader, RelocationState& state, const PefSection& section,
                uint32_t index) {
  uint32_t address = 0;
  if (!reloc_import_address(loader, index, address)) return false;
  if (!reloc_add_word(loader, state, section, address)) return false;
  // Set on every import relocation, so a later RelocImportRun continues with the import after the
  // last one used, whichever instruction named it.
  state.import_index = index + 1;
  return true;
}

// Runs the block of `block` words just before `at` again, `repeat` times.
bool run_repeat(PefLoader& loader, const std::vector<uint16_t>& list, size_t at, uint32_t block,
                uint32_t repeat, const PefSection& section, RelocationState& state) {
  if (repeat == 0) return true;
  if (loader.repeat_depth >= kMaxRelocationRepeatDepth)
    return fail(loader, "relocation repeats nested too deeply");
  ++loader.repeat_depth;
  bool ok = true;
  // The same state goes into every pass, so each one continues at the position and import index
  // where the previous pass stopped. The range ends just before the repeat instruction, which
  // therefore never runs itself again; repeats inside the block do nest.
  for (uint32_t r = 0; ok && r < repeat; ++r)
    ok = apply_relocations(loader, list, at - block, at, section, state);
  // Undone on failure as well, so the depth is balanced on every way out.
  --loader.repeat_depth;
  return ok;
}
}  // namespace

bool reloc_import_address(PefLoader& loader, uint32_t index, uint32_t& address) {
  if (index >= loader.import_addresses.size())
    return fail(loader, "relocation references a missing import");
  address = loader.import_addresses[index];
  return true;
}

bool reloc_section_address(PefLoader& loader, uint32_t index, uint32_t& address) {
  // Only a section already in guest memory has an address worth adding, so an index within the
  // table is not enough.
  if (index >= loader.sections.size() || !loader.sections[index].placed)
    return fail(loader, "relocation references an unplaced section");
  address = loader.sections[index].guest_address;
  return true;
}

bool reloc_add_word(PefLoader& loader, RelocationState& state, const PefSection& section,
                    uint32_t value) {
  // 64-bit arithmetic: a relocation address near 2^32 must not wrap back into the section.
  if (uint64_t(state.relocation_address) + 4 > section.total_size)
    return fail(loader, "relocation outside its section");
  if (!relocation_step(loader)) return false;
  uint32_t at = section.guest_address + state.relocation_address;
  // Adds to the word and does not replace it: the section stores an offset, and the base turns it
  // into an address. A stored 0x20 with a base of 0x1000 becomes 0x1020. The sum wraps at 32 bits.
  guest_write32(at, guest_read32(at) + value);
  // Moving on here lets a run of additions fill consecutive words without setting the position
  // again.
  state.relocation_address += 4;
  return true;
}

bool apply_relocations(PefLoader& loader, const std::vector<uint16_t>& list, size_t first,
                       size_t end, const PefSection& section, RelocationState& state) {
  size_t i = first;
  // Bounded by end and not by the list's size, so a two-word instruction cut by the end of a
  // repeated block is refused.
  auto second_word = [&](uint32_t& low) {
    if (i + 1 >= end) return fail(loader, "truncated relocation");
    low = list[i + 1];
    return true;
  };

  while (i < end) {
    if (!relocation_step(loader)) return false;
    uint16_t w = list[i];
    size_t words = 1;

    // The tests go from short opcode prefixes to longer ones, since opcodes have different widths:
    // two bits here, then three, four and six.
    if ((w >> 14) == 0) {  // RelocBySectDWithSkip
      // The skip counts words, not bytes: 0x0043 skips one word (4 bytes) and then adds section
      // D's base to three words.
      state.relocation_address += 4 * ((w >> 6) & 0xFF);
      for (uint32_t n = w & 0x3F; n; --n)
        if (!reloc_add_word(loader, state, section, state.section_d)) return false;
    } else if ((w >> 13) == 2) {  // RelocRun group
      // The run is stored less one, so it covers 1 to 512 items: 0x4203 has subopcode 1 and run 4,
      // adding section D's base to four words.
      uint32_t sub = (w >> 9) & 0xF, run = (w & 0x1FF) + 1u;
      if (sub > 5) return fail(loader, "bad RelocRun subopcode");
      for (uint32_t n = 0; n < run; ++n) {
        bool ok = true;
        switch (sub) {
          case 0:  // RelocBySectC
            ok = reloc_add_word(loader, state, section, state.section_c);
            break;
          case 1:  // RelocBySectD
            ok = reloc_add_word(loader, state, section, state.section_d);
            break;
          case 2:  // RelocTVector12
            ok = reloc_add_word(loader, state, section, state.section_c) &&
                 reloc_add_word(loader, state, section, state.section_d);
            // The third word of each 12-byte item is stepped over unchanged.
            state.relocation_address += 4;
            break;
          case 3:  // RelocTVector8
            ok = reloc_add_word(loader, state, section, state.section_c) &&
                 reloc_add_word(loader, state, section, state.section_d);
            break;
          case 4:  // RelocVTable8
            ok = reloc_add_word(loader, state, section, state.section_d);
            // Only the first word of each 8-byte item is relocated; the second is stepped over.
            state.relocation_address += 4;
            break;
          case 5:  // RelocImportRun
            // Reads the index afresh on each turn, because add_import has just moved it on.
            ok = add_import(loader, state, section, state.import_index);
            break;
        }
        if (!ok) return false;
      }
    } else if ((w >> 13) == 3) {  // RelocSmIndex group
      uint32_t sub = (w >> 9) & 0xF, index = w & 0x1FF;
      bool ok = true;
      switch (sub) {
        case 0:  // RelocSmByImport
          ok = add_import(loader, state, section, index);
          break;
        case 1:  // RelocSmSetSectC
          // Changes the base used by later instructions and writes nothing to the section.
          ok = reloc_section_address(loader, index, state.section_c);
          break;
        case 2:  // RelocSmSetSectD
          ok = reloc_section_address(loader, index, state.section_d);
          break;
        case 3:  // RelocSmBySection
          ok = add_section(loader, state, section, index);
          break;
        default:
          return fail(loader, "bad RelocSmIndex subopcode");
      }
      if (!ok) return false;
    } else if ((w >> 12) == 8) {  // RelocIncrPosition
      // Counts bytes, stored less one: 0x8003 moves on by 4.
      state.relocation_address += (w & 0xFFFu) + 1;
    } else if ((w >> 12) == 9) {  // RelocSmRepeat
      // Both counts are stored less one: 0x9102 runs the 2 instruction words before it 3 more
      // times, on top of the pass that led here.
      uint32_t block = ((w >> 8) & 0xFu) + 1, repeat = (w & 0xFFu) + 1;
      // Without this check, at - block would wrap below the start of the list.
      if (i < block) return fail(loader, "bad RelocSmRepeat");
      if (!run_repeat(loader, list, i, block, repeat, section, state)) return false;
    } else {
      uint32_t low = 0;
      switch (w >> 10) {
        case 0x28:  // RelocSetPosition
          if (!second_word(low)) return false;
          // A 26-bit absolute offset within the section, unlike the relative moves above: 0xA001
          // followed by 0x0010 sets 0x10010.
          state.relocation_address = uint32_t(w & 0x3FF) << 16 | low;
          break;
        case 0x29:  // RelocLgByImport
          if (!second_word(low)) return false;
          if (!add_import(loader, state, section, uint32_t(w & 0x3FF) << 16 | low)) return false;
          break;
        case 0x2C: {  // RelocLgRepeat
          if (!second_word(low)) return false;
          // The repeat count is 22 bits and, unlike the short form, stored as it is, so 0 means no
          // further pass.
          uint32_t block = ((w >> 6) & 0xFu) + 1, repeat = uint32_t(w & 0x3F) << 16 | low;
          if (i < block) return fail(loader, "bad RelocLgRepeat");
          if (!run_repeat(loader, list, i, block, repeat, section, state)) return false;
          break;
        }
        case 0x2D: {  // RelocLgSetOrBySection group
          if (!second_word(low)) return false;
          uint32_t sub = (w >> 6) & 0xF, index = uint32_t(w & 0x3F) << 16 | low;
          bool ok = true;
          if (sub == 0)
            ok = add_section(loader, state, section, index);
          else if (sub == 1)
            ok = reloc_section_address(loader, index, state.section_c);
          else if (sub == 2)
            ok = reloc_section_address(loader, index, state.section_d);
          else
            return fail(loader, "bad RelocLgSetOrBySection subopcode");
          if (!ok) return false;
          break;
        }
        default:
          return fail(loader, "unknown relocation opcode");
      }
      // Every case that leaves the switch has used a second word, so the loop must step over both.
      words = 2;
    }
    i += words;
  }
  return true;
}

bool unpack_pidata(PefLoader& loader, const uint8_t* packed, uint32_t packed_size,
                   uint32_t guest_address, uint32_t unpacked_size) {
  uint64_t in = 0, out = 0;
  // Arguments are base 128 with the highest digit first, and a set top bit means another byte
  // follows: 0x81 0x00 gives 1 x 128 + 0 = 128. At the end of the input it returns what it has so
  // far.
  auto argument = [&]() {
    uint64_t value = 0;
    while (in < packed_size) {
      uint8_t b = packed[in++];
      value = std::min((value << 7) | (b & 0x7F), kHugeArgument);
      if (!(b & 0x80)) break;
    }
    return value;
  };
  // Comparing with what is left, not adding to the position, keeps huge arguments from wrapping.
  // It relies on in and out never passing their sizes, so each piece is checked before it is
  // taken.
  auto stream_has = [&](uint64_t n) { return n <= packed_size - in; };
  auto output_has = [&](uint64_t n) { return n <= unpacked_size - out; };
  auto put_bytes = [&](const uint8_t* src, uint64_t n) {
    std::memcpy(guest_ptr(guest_address + uint32_t(out)), src, n);
    out += n;
    ++loader.pidata_pieces;
  };
  auto put_zeros = [&](uint64_t n) {
    std::memset(guest_ptr(guest_address + uint32_t(out)), 0, n);
    out += n;
    ++loader.pidata_pieces;
  };

  while (in < packed_size) {
    uint8_t op = packed[in++];
    uint32_t opcode = op >> 5;
    uint64_t count = op & 0x1F;
    if (opcode > 4) return fail(loader, "bad pidata opcode");
    // Zero in the low five bits means the count follows as an argument: 0x25 copies 5 bytes, while
    // 0x20 reads its count first.
    if (count == 0) count = argument();

    switch (opcode) {
      case 0:  // zero
        if (!output_has(count)) return fail(loader, "pidata overflow");
        put_zeros(count);
        break;
      case 1:  // block copy
        if (!stream_has(count) || !output_has(count)) return fail(loader, "pidata overflow");
        put_bytes(packed + in, count);
        in += count;
        break;
      case 2: {  // repeated block: written repeat count + 1 times
        uint64_t repeat = argument();
        if (!stream_has(count)) return fail(loader, "pidata overflow");
        // Dividing avoids the product of two large arguments. The test on count prevents a
        // division by zero, and the one in the loop stops an empty block from spinning through a
        // huge repeat.
        if (count && (repeat + 1) > (unpacked_size - out) / count) return fail(loader, "pidata overflow");
        // The source position stays put during the loop, so each pass writes the same bytes: 0x42
        // 0x02 A B has count 2 and repeat 2 and writes ABABAB.
        for (uint64_t r = 0; count && r <= repeat; ++r) put_bytes(packed + in, count);
        in += count;
        break;
      }
      case 3:    // interleave repeat block with block copy
      case 4: {  // interleave repeat block with zero
        uint64_t common = count;
        uint64_t custom = argument();
        uint64_t repeat = argument();
        uint64_t common_in = opcode == 3 ? common : 0;
        // The stream holds the common data (copy form only), then repeat custom parts;
        // the output gets common, then repeat times custom + common.
        if (!stream_has(common_in)) return fail(loader, "pidata overflow");
        // The check above ensures common_in fits in the rest of the stream, so this subtraction
        // cannot wrap.
        if (custom && repeat > (packed_size - in - common_in) / custom) return fail(loader, "pidata overflow");
        if (!output_has(common)) return fail(loader, "pidata overflow");
        if (custom + common && repeat > (unpacked_size - out - common) / (custom + common))
          return fail(loader, "pidata overflow");
        // Remembered because in moves on through the custom parts while the common data is written
        // again after each of them.
        const uint8_t* common_data = packed + in;
        in += common_in;
        auto put_common = [&]() {
          if (opcode == 3)
            put_bytes(common_data, common);
          else
            put_zeros(common);
        };
        // One common part comes before the loop, so there is always one more of them than of
        // custom parts: 0x61 0x01 0x02 C x y writes CxCyC.
        put_common();
        for (uint64_t r = 0; custom + common && r < repeat; ++r) {
          put_bytes(packed + in, custom);
          in += custom;
          put_common();
        }
        break;
      }
    }
  }
  // Too little output is an error too, not only too much.
  if (out != unpacked_size) return fail(loader, "pidata unpacked to the wrong size");
  return true;
}

bool load_pef(PefLoader& loader) {
  const uint8_t* image = loader.image;
  const uint64_t size = loader.image_size;
  // Results of an earlier load are dropped, since both tables are filled by appending.
  loader.sections.clear();
  loader.import_addresses.clear();
  loader.error.clear();

  // The size test comes first, so the signature bytes are compared only when the whole header is
  // present.
  if (size < kContainerHeaderSize || std::memcmp(image, "Joy!peff", 8) != 0 ||
      std::memcmp(image + 8, "pwpc", 4) != 0)
    return fail(loader, "not a PowerPC PEF fragment");

  uint32_t section_count = be16(image + 32);
  if (size < kContainerHeaderSize + uint64_t(kSectionHeaderSize) * section_count)
    return fail(loader, "truncated section table");

  for (uint32_t i = 0; i < section_count; ++i) {
    const uint8_t* h = image + kContainerHeaderSize + kSectionHeaderSize * i;
    PefSection s;
    s.total_size = be32(h + 8);
    s.unpacked_size = be32(h + 12);
    s.packed_size = be32(h + 16);
    s.container_offset = be32(h + 20);
    s.kind = h[24];
    // Checked for every section, including those that are never placed, so the later reads through
    // container_offset and packed_size stay inside the image. The sum is 64-bit and cannot wrap.
    if (uint64_t(s.packed_size) + s.container_offset > size) return fail(loader, "section outside the file");
    loader.sections.push_back(s);
  }

  // The sizes must match the constants exactly because the sections go to fixed addresses; both
  // are established before sections 0 and 1 are used below.
  if (loader.sections.size() < 2 || loader.sections[0].total_size != kCodeSectionSize ||
      loader.sections[1].total_size != kDataSectionSize)
    return fail(loader, "section sizes differ from the recompiled build");
  loader.sections[0].guest_address = kCodeSectionAddress;
  loader.sections[1].guest_address = kDataSectionAddress;

  const PefSection* loader_section = nullptr;
  // If several loader sections exist, the last one wins. The pointer refers into the vector, so
  // nothing may be appended to it from here on.
  for (const PefSection& s : loader.sections)
    if (s.kind == kKindLoader) loader_section = &s;
  if (!loader_section) return fail(loader, "no loader section");

  for (int i = 0; i < 2; ++i) {
    PefSection& s = loader.sections[i];
    // A section's unpacked bytes must fit in its total size, or they would be written
    // over whatever follows the section.
    if (s.unpacked_size > s.total_size) return fail(loader, "section unpacks beyond its total size");
    // Clears the whole section first, so whatever its stored bytes do not reach stays zero.
    std::memset(guest_ptr(s.guest_address), 0, s.total_size);
    const uint8_t* bytes = image + s.container_offset;
    if (s.kind == kKindPidata) {
      if (!unpack_pidata(loader, bytes, s.packed_size, s.guest_address, s.unpacked_size)) return false;
    } else {
      std::memcpy(guest_ptr(s.guest_address), bytes, std::min(s.unpacked_size, s.packed_size));
    }
    // Set only once the bytes are in; relocations refuse to use a section without it.
    s.placed = true;
  }

  const uint8_t* ldr = image + loader_section->container_offset;
  const uint64_t ldr_size = loader_section->packed_size;
  if (ldr_size < kLoaderInfoSize) return fail(loader, "truncated loader section");
  uint32_t library_count = be32(ldr + 24);
  uint32_t symbol_count = be32(ldr + 28);
  uint32_t reloc_section_count = be32(ldr + 32);
  uint32_t reloc_instr_offset = be32(ldr + 36);
  // Import addresses are worked out from the index alone, so a different number of imports would
  // not fit the fixed layout.
  if (symbol_count != kImportCount) return fail(loader, "import count differs from the recompiled build");
  // The symbol table follows the library entries and the relocation headers follow the symbols.
  // The offsets are 64-bit, so a large library count fails the size check and does not wrap past
  // it.
  const uint64_t symbols_at = kLoaderInfoSize + uint64_t(kLibraryEntrySize) * library_count;
  const uint64_t headers_at = symbols_at + uint64_t(kSymbolEntrySize) * kImportCount;
  if (ldr_size < headers_at + uint64_t(kRelocHeaderSize) * reloc_section_count)
    return fail(loader, "truncated loader section");

  for (uint32_t i = 0; i < kImportCount; ++i) {
    // The low four bits hold the class; the upper four hold flags and must not affect the
    // comparison.
    uint8_t symbol_class = ldr[symbols_at + kSymbolEntrySize * i] & 0x0F;
    // Data imports get 256 bytes each and all others 8 bytes: import 3 lands 768 bytes into the
    // data area or 24 bytes into the vector area.
    loader.import_addresses.push_back(symbol_class == kSymbolClassData ? kImportDataArea + 256 * i
                                                                       : kImportVectorArea + 8 * i);
  }

  std::vector<uint16_t> instructions;
  for (uint32_t j = 0; j < reloc_section_count; ++j) {
    const uint8_t* h = ldr + headers_at + uint64_t(kRelocHeaderSize) * j;
    uint32_t section_index = be16(h);
    uint32_t reloc_count = be32(h + 4);
    uint32_t first_offset = be32(h + 8);
    // Only sections 0 and 1 are placed, so no other section has memory to patch.
    if (section_index > 1) return fail(loader, "relocations for an unexpected section");
    uint64_t start = uint64_t(reloc_instr_offset) + first_offset;
    // Checked before the resize, so a damaged count cannot ask for a huge vector.
    if (start + 2 * uint64_t(reloc_count) > ldr_size) return fail(loader, "truncated relocations");
    instructions.resize(reloc_count);
    // Converted to host order once, since repeats may read the same words many times.
    for (uint32_t k = 0; k < reloc_count; ++k) instructions[k] = be16(ldr + start + 2 * uint64_t(k));

    const PefSection& target = loader.sections[section_index];
    // A new state for every header, so a base changed by one list does not carry over into the
    // next.
    RelocationState state;
    state.section_c = kCodeSectionAddress;
    state.section_d = kDataSectionAddress;
    // Room for everything the list could do without repeats (at most 512 additions per
    // instruction), and for repeats up to four steps per byte of the section: far beyond
    // any real list, yet small enough that nested repeats cannot run for ages.
    loader.relocation_steps_left = uint64_t(reloc_count) * 513 + 4 * uint64_t(target.total_size);
    loader.repeat_depth = 0;
    if (!apply_relocations(loader, instructions, 0, reloc_count, target, state)) return false;
  }
  return true;
}
