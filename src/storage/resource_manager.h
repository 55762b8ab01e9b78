// The Resource Manager: the chain of open resource files, read whole into host memory
// when opened, the guest handles made for their resources on first request, and the host
// lookups other Toolbox modules use to fetch resource bytes by type and id.
//
// The chain runs newest first. Files the game opens (and the application's own fork) go
// to the front and become current; system files sit at the back, never current unless the
// game asks for them. A lookup through the chain starts at the current file and runs
// toward older ones. A file is written back to its ".rsrc" side file only when the game
// added a resource to it, and only when it is closed. Main thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/resource_fork.h"
#include "storage/vfs.h"

// Result codes of the Resource Manager.
constexpr int16_t kResNotFound = -192;   // resNotFound: GetResource and Get1Resource only
constexpr int16_t kResFNotFound = -193;  // resFNotFound: no open file has that number
constexpr int16_t kMapReadErr = kResForkMapError;  // -199: the fork does not parse

// The System file's fixed reference number; UseResFile(0) means it.
constexpr int16_t kSystemResRefNum = 2;

// Low-memory globals kept here.
constexpr uint32_t kCurApRefNumAddress = 0x0900;  // 16 bits
constexpr uint32_t kCurApNameAddress = 0x0910;    // Str31
constexpr uint32_t kSysMapAddress = 0x0A58;       // 16 bits
constexpr uint32_t kCurMapAddress = 0x0A5A;       // 16 bits
constexpr uint32_t kResErrAddress = 0x0A60;       // 16 bits

constexpr uint32_t kResTypeString = 0x53545220;      // 'STR '
constexpr uint32_t kResTypeStringList = 0x53545223;  // 'STR#'
constexpr uint32_t kResTypePicture = 0x50494354;     // 'PICT'
constexpr uint32_t kResTypeIcon = 0x49434F4E;        // 'ICON'
constexpr uint32_t kResTypeColorTable = 0x636C7574;  // 'clut'
constexpr uint32_t kResTypeItemList = 0x4449544C;    // 'DITL'
constexpr uint32_t kResTypeMenu = 0x4D454E55;        // 'MENU'

// ---- what the layers above give ----
// A change made to the bytes of every resource of one type as a file is opened, in memory
// only (the Toolbox adds the port's options to the game's item lists and menus). The layer
// that owns it registers it with a static object; the patches of a type run in the order
// they registered.
using ResourcePatch = void (*)(int16_t id, std::vector<uint8_t>& bytes);
struct ResourcePatchRegistration {
  ResourcePatchRegistration(uint32_t type, ResourcePatch patch);
};
// The built-in colour table `id` as the bytes of a 'clut' resource, answering GetCTable
// when no open file has it (the Toolbox gives its standard tables); false for an id with
// no built-in table. Until one is given, there are none.
using BuiltInColorTables = bool (*)(int16_t id, std::vector<uint8_t>& bytes);
void set_built_in_color_tables(BuiltInColorTables tables);

// One open resource fork.
struct OpenResourceFile {
  int16_t refnum = 0;
  // The data fork's path (the fork itself is its ".rsrc" side file). A system file
  // carries a label ("<system>" joined with its Mac name) that names no host file.
  std::filesystem::path host_path;
  bool system = false;  // a system file: never matched by path, never written back
  std::vector<ResourceEntry> entries;  // fork order, added resources at the end
  bool changed = false;                // a resource was added: write back on close
};

// ---- state ----

// The chain, newest first.
const std::vector<OpenResourceFile>& res_open_files();
// The current file's reference number (0 until the application's fork is open).
int16_t res_current_file();
// The SetResLoad flag (true at start).
bool res_load_enabled();
// The last result; setting it also stores it big-endian in ResErr (0x0A60).
int16_t res_error();
void set_res_error(int16_t err);

// Empties the chain without writing anything back (handles are left alone), makes 0
// current, turns loading on and clears the last result. For tests.
void resource_manager_reset();

// ---- host operations ----

// Opens the resource fork of the data fork at `data_path`. A path already open (compared
// element by element, either separator, letters exact) becomes current and keeps its
// number; nothing is re-read. Otherwise the side file is read whole and parsed, every
// 'DITL' and 'MENU' is offered to the port options' patches, and the file goes to the
// front of the chain as the current file. Returns the reference number, -39 when the
// side file cannot be read, or -199 when it does not parse (the number taken for it is
// not given back). Does not set the last result.
int16_t res_open_file(const std::filesystem::path& data_path);

// Appends a system file at the back of the chain without making it current.
void res_append_system_file(int16_t refnum, const std::string& mac_name, std::vector<ResourceEntry> entries);

// The guest handle of the first resource of that type and id from the current file
// toward older ones; 0 when none (or its handle cannot be made).
uint32_t res_get_handle(uint32_t type, int16_t id);
// Copies the bytes of the first resource of that type and id into `out`: from the
// current file toward older ones, and when that finds nothing, from every open file
// newest first. False (out untouched) when no open file has it.
bool res_get_bytes(uint32_t type, int16_t id, std::vector<uint8_t>& out);
// The bytes of every resource of that type and id in every open file, newest file
// first, each file in its own order.
std::vector<std::vector<uint8_t>> res_get_all_bytes(uint32_t type, int16_t id);

// The entry's guest handle: the one it has while its master pointer is not 0, otherwise
// a new one (filled with the entry's bytes when loading is on, empty otherwise) whose
// state is then exactly 0x20. 0 when the heap has no room (the entry keeps no handle).
uint32_t resource_get_handle(ResourceEntry& entry);

// The application's Mac name in the default directory of the default volume, its fork
// opened and made current, CurApRefNum, CurMap and CurApName written. Fatal when the
// application or its fork cannot be opened. (res_open_application, declared in
// runtime/services.h, loads the system resources first and then does this.)
void res_open_application_fork();

// ---- handler semantics (each sets the last result where its handler does) ----

// Closes a file: written back when changed, its handles disposed, removed from the
// chain; the newest remaining file (or 0) becomes current if it was. 0 or -193.
int16_t res_close_file(int16_t refnum);
// Makes an open file (or 0, meaning 2) current. 0 or -193.
int16_t res_use_file(int16_t refnum);
// Adds a copy of the handle's bytes to the current file, replacing the first resource
// of the same type and id. 0 or -193.
int16_t res_add_resource(uint32_t handle, uint32_t type, int16_t id, const std::string& name);
// GetResource (the whole chain) and Get1Resource (the current file only): the handle or
// 0, with the last result 0 or -192.
uint32_t res_get_resource(uint32_t type, int16_t id, bool current_file_only);
// Disposes the handle of the entry holding it in any open file and forgets it there.
void res_release_resource(uint32_t handle);
void res_set_load(bool load);
// Creates the file of the spec when it names nothing (empty data fork, Finder type and
// creator) and gives it an empty resource fork when its side file is missing or empty.
void res_create_file(const HostFSSpec& spec, uint32_t creator, uint32_t file_type);
// Opens the resource fork of the file a spec names: the reference number, or -43 (no
// such file), -39 or -199. Sets the last result.
int16_t res_open_spec(const HostFSSpec& spec);
// The index-th (1-based) string of 'STR#' list_id; "" when there is none.
std::string res_get_ind_string(int16_t list_id, int32_t index);
// A new (non-resource) handle holding a copy of 'clut' id; when no open file holds it, a
// copy of the built-in table of that id (1, 4, 8, 34, 36, 40). 0 when missing or no room.
uint32_t res_get_color_table(int16_t id);
