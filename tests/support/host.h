// What tells the two hosts apart in the tests.
#pragma once
#include <gtest/gtest.h>

// A test about a Linux-only service skips on Windows and says why.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "Linux only: " << (why)
#else
#define SKIP_ON_WINDOWS(why) \
  do {                       \
  } while (0)
#endif

// File name of a program of ours on this host ("vexhold" or "vexhold.exe").
#ifdef _WIN32
inline constexpr const char* kProgramSuffix = ".exe";
#else
inline constexpr const char* kProgramSuffix = "";
#endif
