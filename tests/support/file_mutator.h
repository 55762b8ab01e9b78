// Damaged copies of a file, made from a seed: the same seed gives the same copy on every
// host, so that a test can name a fixed set of damaged files without storing them. And
// copies of a wad file with one field of one record set to a chosen value, walking the
// rows of game/files/file_fields.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/files/file_fields.h"
#include "game/files/record_layouts.h"

namespace file_mutator {

// The copy of `bytes` that `seed` makes: one to four damages of the kinds a damaged disk or
// a careless editor makes (bytes changed at random, a 16- or 32-bit field set to a boundary
// value, the file cut short, a block zeroed, a block copied over another, a block removed).
// `what` (when given) says which were made, for the test's report.
std::vector<uint8_t> damaged_copy(const std::vector<uint8_t>& bytes, uint32_t seed, std::string* what = nullptr);

// The fields of a wad file's records. `wad` is the position of a wad (a level) in the
// file's directory; the records of a row are those of its chunk in that wad. Each function
// reads the file with the tests' own wad parser and, when the file holds no such wad,
// chunk, record or element, returns false with the reason in `why`.

// The number of wads in the file.
bool wad_count(const std::vector<uint8_t>& file, int* count, std::string* why);
// The number of whole records of the row's chunk in the wad (0 when the chunk is absent).
bool record_count(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int* count,
                  std::string* why);
// The size of the table the row names, in that wad: its `table_chunk`'s records (0 when the
// chunk is absent) when the row names a chunk, else `table_count`. A map's or saved game's
// row that names a table of the physics model counts that table's records in `model` (the
// physics file) when it is given. A row that names the levels of the map file
// (game::map_field_rows::kMapLevels) counts the wads of `map` when it is given (the map a
// saved game was played on), else of the file itself.
bool table_size(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int* size, std::string* why,
                const std::vector<uint8_t>* model = nullptr, const std::vector<uint8_t>* map = nullptr);

// One extreme of a field: its bits as the file stores them (cut to the field's width) and
// what it stands for, for the runs' reports.
struct Extreme {
  uint32_t bits;
  std::string what;  // "0", "-1", "minimum", "maximum", "count", "count + 1", "shift overflow"
};
// The extremes of the row's field for a table of `table_size` entries, without repeats (a
// value whose bits another extreme already gives is left out): 0, -1, the type's minimum and
// maximum, the table's count and count + 1 (for a row that names a table), and the values
// that turn negative when shifted left by 8 or 16 within the type.
std::vector<Extreme> extremes(const game::FileField& row, int table_size);

// The copy of `file` with element `element` (below the row's repeat) of the row's field in
// record `record` of its chunk in wad `wad` set to `bits`, cut to the field's width and
// stored big-endian. Every other byte is as it was: the field does not change a size or a
// count, and a wad's checksum names the file rather than sums its bytes.
bool set_field(const std::vector<uint8_t>& file, const game::FileField& row, int wad, int record, int element,
               uint32_t bits, std::vector<uint8_t>* copy, std::string* why);

// A copy of `file` with one element of one record of one of `rows` set to one of its
// extremes, each chosen by `seed` among the rows whose chunk the file holds records of (in
// wad `only_wad`, or in any wad when it is -1); `model` as for table_size. Says which in
// `what`.
bool field_extreme_copy(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows,
                        const std::vector<uint8_t>* model, uint32_t seed, std::vector<uint8_t>* copy,
                        std::string* what, std::string* why, int only_wad = -1);

// Every such copy in turn, for the runs by hand that walk every field of a file: each
// element of each record of each of `rows` that the file holds (in wad `only_wad`, or in
// every wad when it is -1) set to each of its extremes, handed to `visit` with what was set.
bool every_field_extreme(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows,
                         const std::vector<uint8_t>* model, int only_wad,
                         const std::function<void(const std::vector<uint8_t>&, const std::string&)>& visit,
                         std::string* why);

// Structured damage: copies that stay consistent (every offset, length and count agrees with
// what it describes) but that byte flips cannot make. Each seed names one copy on every
// host; each function returns false with the reason in `why` when the file holds nothing
// that such damage applies to, and says in `what` which damage it made.

// A shapes file with one bitmap, or one collection, of one variant changed: a bitmap stored
// the other way round (by rows where it was by columns, or the reverse), with its width and
// height swapped, both (its bytes as they were, read the other way), made plain from runs or
// run-encoded from plain (the pixels re-encoded so
// that the address table, the runs and the bytes agree), a collection's kind changed, or a
// collection's colour tables, high-level shapes, low-level shapes or bitmaps one fewer or
// one more (the last dropped, or one repeated) with its count in agreement. The offsets in
// the collection and in the file's header table, and the collection's length, follow.
bool shapes_structured_copy(const std::vector<uint8_t>& file, uint32_t seed, std::vector<uint8_t>* copy,
                            std::string* what, std::string* why);

// Every field of the shapes file's collection rows (game/render/collection_fields.h) in
// turn, in every stored variant of every collection: each record of the row's kind that lies
// inside its block (the collection's header, each low-level shape and each bitmap its offset
// tables place) with the field set to each of its extremes, handed to `visit` with what was
// set.
bool every_shapes_field_extreme(const std::vector<uint8_t>& file,
                                const std::function<void(const std::vector<uint8_t>&, const std::string&)>& visit,
                                std::string* why);

// Every field of the sounds file's rows (game/sound/sounds_fields.h) in turn: the file's
// header, and each sound header that a definition of the physics model `model` places (its
// layout by its encoding byte), each field set to each of its extremes, handed to `visit`
// with what was set.
bool every_sounds_field_extreme(const std::vector<uint8_t>& file, const std::vector<uint8_t>& model,
                                const std::function<void(const std::vector<uint8_t>&, const std::string&)>& visit,
                                std::string* why);

// A chunk of records of fixed size.
struct RecordChunk {
  uint32_t tag;
  uint32_t record_size;
};
// The chunks of records of a level (of the map file, and of a saved game, which carries them).
const std::vector<RecordChunk>& map_record_chunks();
// The chunks of a physics model.
const std::vector<RecordChunk>& physics_record_chunks();

// A wad file with records of one chunk of one wad (of wad `only_wad` when it is not -1)
// dropped or repeated: the chunk's length, the entries' offsets and the directory agree
// with the records that remain. Only chunks named in `chunks` are damaged; the file is
// otherwise written anew as it was (header fields, checksums, wad indexes, application
// data and the other chunks unchanged).
bool wad_records_copy(const std::vector<uint8_t>& file, const std::vector<RecordChunk>& chunks, uint32_t seed,
                      std::vector<uint8_t>* copy, std::string* what, std::string* why, int only_wad = -1);

// ---------------------------------------------------------------------------------------
// One word of every record at once: states that one changed record never makes (no two
// polygons sharing a line, every weapon slot naming one type).

// A 16-bit word of a chunk's records: at `offset` of each record and, where the word lies in
// an array the runs set as one, at `offset` plus each multiple of `element_size` below
// `elements` of them.
struct RecordWord {
  uint32_t chunk = 0;
  uint32_t record_size = 0;
  uint32_t offset = 0;
  uint32_t element_size = 0;
  uint32_t elements = 1;
};

// The copy of `file` with the word set to `bits` (big-endian) in every record of its chunk
// in wad `wad` (every whole record: bytes past the last are left alone). Every other byte is
// as it was; false with the reason when the wad holds no such chunk or the word lies past
// its record.
bool set_word_in_every_record(const std::vector<uint8_t>& file, int wad, const RecordWord& word, uint16_t bits,
                              std::vector<uint8_t>* copy, std::string* why);

// What a swept word is: a plain value, an index (a 16-bit row of `rows` covers it), or a
// flags word (a field of game::kFlagsFields covers it).
enum class WordKind { kPlain, kIndex, kFlags };

// One input of the sweep, for its report.
struct SweptWord {
  RecordWord word;
  WordKind kind = WordKind::kPlain;
  uint16_t bits = 0;
  int records = 0;       // of the chunk, all set
  int table_size = 0;    // of the table an index names
  std::string what;      // "'LINS' +18 (line counter-clockwise polygon ...) set to -1 (0xFFFF) in all 24 records"
};

// What the sweep of a file covers.
struct SweepOptions {
  bool indexes_only = false;    // the index fields alone, at -1 and at their table's length
  std::vector<uint32_t> skip;   // chunks left out
  // The map a saved game was played on, whose levels its fields name (as for table_size).
  const std::vector<uint8_t>* map = nullptr;
};

// What the sweep of a file covered.
struct SweepCounts {
  game::FieldFile file = game::FieldFile::kMap;  // what wad 0 was taken for
  int chunks = 0;                                // of records with a layout, swept
  int words = 0;                                 // swept (fields, with `indexes_only`), each at its values
  int inputs = 0;                                // handed to `visit`
  std::vector<std::string> without_layout;       // chunks of wad 0 left out: no layout
};

// The sweep of wad 0 (the level a new game starts on, a saved game's or a physics model's):
// for each chunk of records in it (by game::kRecordLayouts: a physics model's when it holds
// one of the model's chunks, a saved game's when it holds the world's state 'dwol', else a
// map's), each 16-bit word of its record (a 32-bit field as its two halves; an array of
// game::kRecordArrays once for all its elements) set in every record at once to each of -1, 0,
// 1, 32767 and -32768; an index word also to its table's length and length + 1 (`model` as
// for table_size); a flags word also to each single bit. With `indexes_only`, instead, each
// index field (a 16-bit row of `rows`) whole, at -1 and at its table's length: all the
// elements of a row at once, and a field inside an array set as one in all its elements. The
// chunks of `skip` are left out, and so is a value that every record holds already (the copy
// would be the file). Each copy is handed to `visit` with what was set.
bool every_record_sweep(const std::vector<uint8_t>& file, const std::vector<game::FileField>& rows,
                        const std::vector<uint8_t>* model, const SweepOptions& options,
                        const std::function<void(const std::vector<uint8_t>&, const SweptWord&)>& visit,
                        SweepCounts* counts, std::string* why);

}  // namespace file_mutator
