// One Standard File dialog while it runs. Internal to src/toolbox/standard_file*.cpp;
// other modules use standard_file.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/vfs.h"
#include "toolbox/standard_file.h"

struct SfDialog {
  uint32_t window = 0;
  SfMode mode = SfMode::Get;
  std::string prompt;
  std::string name;  // Put: the name being edited
  bool select_all = false;
  std::vector<VfsEntry> files;
  int32_t selection = -1;  // -1: none
  int32_t first_visible = 0;
  int32_t last_click_row = -1;
  uint32_t last_click_ticks = 0;
  bool done = false;
  SfResult result;
  SfFilter filter;
  int16_t num_types = 0;
  uint32_t type_list = 0;

  bool put() const { return mode == SfMode::Put; }
  int16_t height() const { return put() ? 216 : 200; }
  const QdRect& default_button() const { return put() ? kSfPutSaveButton : kSfGetOpenButton; }
  const QdRect& cancel_button() const { return put() ? kSfPutCancelButton : kSfGetCancelButton; }
  int32_t count() const { return int32_t(files.size()); }
};

// Draws the whole dialog through its window's port and presents the screen.
void sf_draw_dialog(const SfDialog& d);
