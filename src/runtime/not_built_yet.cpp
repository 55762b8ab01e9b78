// Entry points whose modules are not built yet. Each stops the program naming what is
// missing, so nothing pretends to work. A module that lands removes its line here.
#include "runtime/fatal.h"
#include "runtime/services.h"
#include "toolbox/dialog.h"

// No window exists before the Window Manager is built, so none awaits an event.
bool wm_next_window_event(uint16_t, EventRecord&, bool) { return false; }

// The Control Manager: the dialogs make, draw and dispose of their controls through these.
uint32_t new_control(uint32_t, const QdRect&, const std::string&, bool, int16_t, int16_t, int16_t, int16_t, uint32_t) {
  fatal_error("not built yet: Control Manager (new_control)");
}
void draw_control(uint32_t) { fatal_error("not built yet: Control Manager (draw_control)"); }
void unlink_control(uint32_t) { fatal_error("not built yet: Control Manager (unlink_control)"); }
