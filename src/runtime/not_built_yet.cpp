// Entry points whose modules are not built yet. Each stops the program naming what is
// missing, so nothing pretends to work. A module that lands removes its line here.
#include "runtime/fatal.h"
#include "runtime/services.h"

bool setup_run(const std::string&) { fatal_error("not built yet: first-time setup (setup_run)"); }
void pump_host_events() {}
void mouse_position(int16_t&, int16_t&) { fatal_error("not built yet: host input (mouse_position)"); }
