// The Sound Input Manager as the game uses it: selecting the CD as the input source and
// setting its play-through level, which becomes the CD soundtrack's mix volume.
// Nothing is ever recorded.
#pragma once
#include <cstdint>

constexpr int16_t kSiUnknownInfoType = -231;

// Semantics of SPBGetDeviceInfo and SPBSetDeviceInfo for `selector` with the info at
// guest address `info`; result codes as the handlers return them.
int16_t spb_get_device_info(uint32_t selector, uint32_t info);
int16_t spb_set_device_info(uint32_t selector, uint32_t info);

// Back to the values of the start (tests).
void sound_input_reset();
