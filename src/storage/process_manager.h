// The Process Manager's description of the one process (the game) and FindFolder, which
// places the system's special folders on the user volume and creates them on demand.
#pragma once
#include <cstdint>

// Fills a ProcessInfoRec at `info` with the game's fixed values, its name and file
// (where the record asks for them) and `free_mem` as processFreeMem.
void fill_process_info(uint32_t info, uint32_t free_mem);

// Finds (and creates) the special folder of a folder type on the user volume; writes
// vRefNum -2 and its directory id. 0, or -43 for a type it does not know (nothing
// written then).
int16_t find_folder(uint32_t folder_type, uint32_t vrefnum_addr, uint32_t dir_id_addr);
