// Standard File: the Open and Save dialogs the game asks for a file through
// (StandardGetFile, StandardPutFile, SFPutFile). Each is a modal window of its own drawn
// straight into the screen: the current folder's name, a list of eight rows, an Up
// button, the default Open or Save button, Cancel, and when saving a prompt and a name
// field. The folder shown comes from the virtual file system and is remembered for the
// rest of the run. The dialog runs its own event loop on the main thread (pumping host
// events, sleeping 5 ms when idle, presenting the screen after every redraw) and fills
// the guest reply record when it ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"
#include "storage/vfs.h"
#include "toolbox/rect.h"

// Guest reply records.
constexpr uint32_t kStandardFileReplySize = 88;  // sfGood +0, sfReplacing +1, sfType +2, sfFile +6
constexpr uint32_t kSFReplySize = 74;            // good +0, vRefNum +6, fName +10 (Str63)
// The file filter's parameter block (a CInfoPBRec) and the fields filled for it.
constexpr uint32_t kSfFilterBlockSize = 108, kSfFilterNameSize = 64;
constexpr uint32_t kPbNamePtr = 18, kPbVRefNum = 22, kPbFdType = 32, kPbFdCreator = 36, kPbParID = 100;

// Longest name the Save dialog's field takes.
constexpr size_t kSfNameLimit = 31;
// Rows of the list, and their height.
constexpr int32_t kSfRows = 8, kSfRowHeight = 16;
// A second click on the same row within this many ticks opens it.
constexpr uint32_t kSfDoubleClickTicks = 30;

enum class SfMode { Get, Put };

// Standard File's layout, in window-local coordinates.
constexpr QdRect kSfGetBounds{113, 148, 313, 492}, kSfPutBounds{108, 148, 324, 492};
constexpr QdRect kSfList{28, 12, 158, 232};
constexpr QdRect kSfUpButton{28, 248, 48, 330};
constexpr QdRect kSfGetOpenButton{128, 248, 148, 330}, kSfGetCancelButton{160, 248, 180, 330};
constexpr QdRect kSfPutSaveButton{150, 248, 170, 330}, kSfPutCancelButton{182, 248, 202, 330};
constexpr QdRect kSfPutNameField{186, 14, 204, 230};

// What a dialog ended with.
struct SfResult {
  bool good = false;       // a file was chosen or named
  bool replacing = false;  // Put: the name already exists in the folder
  HostFSSpec file;         // the current volume and folder and the name, when good
};

// The guest's file filter for a Get dialog: a transition vector (0: none) and the context
// it is called on.
struct SfFilter {
  uint32_t vector = 0;
  GuestContext* ctx = nullptr;
};

// Runs one dialog to its end: Get lists folders and the files passing the type list
// (`num_types` OSTypes at guest `type_list`; 0 or fewer lets every type through) and the
// filter; Put lists everything and edits `name` (at most 31 characters, no ":"), starting
// with it all selected when it is not empty. Cancel, Escape and command-period give a
// result with good false.
SfResult sf_run_dialog(SfMode mode, const std::string& prompt, const std::string& name, const SfFilter& filter,
                       int16_t num_types, uint32_t type_list);

// Writes the 88-byte StandardFileReply at `reply` whole: sfGood, sfReplacing, and when
// good the file's type (when the folder has it) and its FSSpec (name cut to 63 bytes).
void sf_fill_reply(uint32_t reply, const SfResult& result);
// Writes the 74-byte SFReply at `reply` whole: good, and when good the folder's
// working-directory number and the name (cut to 63 bytes).
void sf_fill_old_reply(uint32_t reply, const SfResult& result);

// Standard File's current folder, kept for the run; dir id 0 until the first dialog takes
// the default volume and directory.
VfsLocation sf_current_folder();
void sf_set_current_folder(int16_t vrefnum, int32_t dir_id);
// Forgets the current folder (tests only).
void sf_reset_for_tests();
