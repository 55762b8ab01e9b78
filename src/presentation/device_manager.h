// The Device Manager's driver calls: the CD-ROM audio driver (".AppleCD", reference -10)
// and the video driver's colour-table calls (reference -55). Every other driver is refused.
#pragma once
#include <cstdint>

constexpr int16_t kVideoDriverRefNum = -55;

// The control call on the parameter block at guest address `pb`: its result, also
// stored in the block's ioResult. Takes audio_mutex for the CD driver; the caller must
// not hold it.
int16_t driver_control(uint32_t pb);

// Forgets the drivers' control entry, whose handle lived in a heap that a test has reset.
void device_manager_reset_for_tests();

// QuickDraw's answers to the video driver's SetEntries and DirectSetEntries: `count` + 1
// ColorSpec entries at guest address `specs`, placed from `start` (bit 15 of start: by
// each entry's value). The second returns the number of entries stored.
void qd_set_screen_entries(int16_t start, int16_t count, uint32_t specs);
int32_t qd_direct_set_entries(int16_t start, int16_t count, uint32_t specs);
