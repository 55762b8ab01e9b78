// Entry points whose modules are not built yet. Each stops the program naming what is
// missing, so nothing pretends to work. A module that lands removes its line here.
#include "runtime/fatal.h"
#include "runtime/services.h"

void init_display() { fatal_error("not built yet: SDL2 display (init_display)"); }
void pump_host_events() {}

#include "presentation/device_manager.h"
void qd_set_screen_entries(int16_t, int16_t, uint32_t) { fatal_error("not built yet: QuickDraw (qd_set_screen_entries)"); }
int32_t qd_direct_set_entries(int16_t, int16_t, uint32_t) { fatal_error("not built yet: QuickDraw (qd_direct_set_entries)"); }

#include "presentation/presenter_hooks.h"
void apply_widescreen() { fatal_error("not built yet: SDL2 presenter (apply_widescreen)"); }
int32_t side_margin_width() { fatal_error("not built yet: SDL2 presenter (side_margin_width)"); }

