// Entry points whose modules are not built yet. Each stops the program naming what is
// missing, so nothing pretends to work. A module that lands removes its line here.
#include "runtime/fatal.h"
#include "runtime/services.h"
#include "toolbox/dialog.h"

// No window exists before the Window Manager is built, so none awaits an event.
bool wm_next_window_event(uint16_t, EventRecord&, bool) { return false; }
