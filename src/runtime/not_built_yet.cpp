// Entry points whose modules are not built yet. Each stops the program naming what is
// missing, so nothing pretends to work. A module that lands removes its line here.
#include "runtime/fatal.h"
#include "runtime/services.h"

void vfs_init() { fatal_error("not built yet: virtual file system (vfs_init)"); }
std::string vfs_application_name() { fatal_error("not built yet: virtual file system (vfs_application_name)"); }
std::optional<std::string> vfs_find_application() { fatal_error("not built yet: virtual file system (vfs_find_application)"); }
bool setup_run(const std::string&) { fatal_error("not built yet: first-time setup (setup_run)"); }
std::optional<std::string> verify_application(const std::vector<uint8_t>&) { fatal_error("not built yet: application verification (verify_application)"); }
void res_open_application() { fatal_error("not built yet: Resource Manager (res_open_application)"); }
void snd_install_mixer() { fatal_error("not built yet: audio mixer (snd_install_mixer)"); }
void pump_host_events() {}
void mouse_position(int16_t&, int16_t&) { fatal_error("not built yet: host input (mouse_position)"); }
void snd_run_callbacks(GuestContext&) {}

#include "runtime/memory_manager.h"
#define MM_PENDING(what) fatal_error("not built yet: Memory Manager (" what ")")
uint32_t heap_alloc(uint32_t, bool) { MM_PENDING("heap_alloc"); }
void heap_free(uint32_t) { MM_PENDING("heap_free"); }
uint32_t heap_free_total() { MM_PENDING("heap_free_total"); }
bool heap_resize(uint32_t, uint32_t) { MM_PENDING("heap_resize"); }
uint32_t new_handle(uint32_t, bool) { MM_PENDING("new_handle"); }
uint32_t handle_for_block(uint32_t) { MM_PENDING("handle_for_block"); }
void dispose_handle(uint32_t) { MM_PENDING("dispose_handle"); }
uint32_t handle_size(uint32_t) { MM_PENDING("handle_size"); }
bool set_handle_size(uint32_t, uint32_t) { MM_PENDING("set_handle_size"); }
uint8_t handle_state(uint32_t) { MM_PENDING("handle_state"); }
void set_handle_state(uint32_t, uint8_t) { MM_PENDING("set_handle_state"); }
int16_t mem_error() { MM_PENDING("mem_error"); }
void set_mem_error(int16_t) { MM_PENDING("set_mem_error"); }
