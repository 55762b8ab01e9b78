// Lets the compiler check the arguments of the program's printf-like functions.
#pragma once

// GCC's `printf` archetype means the host C library's own format on Windows, which lacks the
// C99 length modifiers the program uses; `gnu_printf` checks against the format we actually
// implement. Clang knows no `gnu_printf` and checks `printf` as C99 everywhere.
#if defined(__clang__)
#define VH_PRINTF_LIKE(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define VH_PRINTF_LIKE(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#endif
