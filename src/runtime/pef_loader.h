// Places the game application, a PowerPC PEF container, in guest memory where the
// translated routines expect it: the code and data sections at their fixed addresses,
// the pattern-initialised data unpacked, every imported symbol at a fixed address, and
// the loader section's relocations applied to both sections.
//
// Only the one build the translation was made from is accepted; everything else is
// refused with a short error text. The file is outside input: no field of it can make
// the loader read outside the image, write outside a section, or run without end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One section header of the container.
struct PefSection {
  uint32_t total_size = 0;
  uint32_t unpacked_size = 0;
  uint32_t packed_size = 0;
  uint32_t container_offset = 0;  // from the start of the file
  uint8_t kind = 0;               // 2 pattern-initialised data, 4 loader
  uint32_t guest_address = 0;     // 0 until placed
  bool placed = false;
};

// The working record of one load. The image is borrowed for the duration of the load.
struct PefLoader {
  const uint8_t* image = nullptr;
  size_t image_size = 0;
  std::vector<PefSection> sections;       // one per section header, in header order
  std::vector<uint32_t> import_addresses;  // one per imported symbol, in import order
  std::string error;                       // the first failing step's text
  // Bounds on the relocation machine, set afresh for every relocation header: how many
  // more instruction executions and word additions it may make, and how deeply its
  // repeats are nested at the moment.
  uint64_t relocation_steps_left = 0;
  uint32_t repeat_depth = 0;
  // The pieces unpack_pidata has written (blocks and runs of zeros, empty ones too): the
  // measure of its work, which the stream's counts must not make unbounded.
  uint64_t pidata_pieces = 0;
};

// The four state variables of the relocation machine.
struct RelocationState {
  uint32_t relocation_address = 0;  // byte offset inside the section being relocated
  uint32_t import_index = 0;
  uint32_t section_c = 0;  // guest address
  uint32_t section_d = 0;  // guest address
};

// Nesting of relocation repeats deeper than this is refused.
constexpr uint32_t kMaxRelocationRepeatDepth = 64;

// The whole load. True when both sections are placed, every import has its address and
// every relocation is applied; false leaves the reason in loader.error (whatever was
// written to guest memory until then stays).
bool load_pef(PefLoader& loader);

// Unpacks `packed_size` bytes of pattern-initialised data into exactly `unpacked_size`
// bytes at `guest_address`. Never reads outside the packed bytes nor writes past
// guest_address + unpacked_size; false with the reason in loader.error otherwise.
bool unpack_pidata(PefLoader& loader, const uint8_t* packed, uint32_t packed_size,
                   uint32_t guest_address, uint32_t unpacked_size);

// Runs the instruction words [first, end) of one relocation header against `section`,
// carrying `state`; repeats run their block through this function again. Before the
// first call for a header the caller sets loader.relocation_steps_left (and
// repeat_depth 0). False with the reason in loader.error.
bool apply_relocations(PefLoader& loader, const std::vector<uint16_t>& instructions, size_t first,
                       size_t end, const PefSection& section, RelocationState& state);

// The guest address of import `index`; false ("relocation references a missing import")
// when there is no such import.
bool reloc_import_address(PefLoader& loader, uint32_t index, uint32_t& address);

// The guest address of section `index`; false ("relocation references an unplaced
// section") when there is no such section or it was not placed.
bool reloc_section_address(PefLoader& loader, uint32_t index, uint32_t& address);

// Adds `value` (modulo 2^32) to the big-endian word at the relocation address of
// `section` and advances the relocation address by 4; false ("relocation outside its
// section") when the word does not lie wholly inside the section's total size.
bool reloc_add_word(PefLoader& loader, RelocationState& state, const PefSection& section,
                    uint32_t value);
