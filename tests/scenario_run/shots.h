// The scenario's screenshots held to golden pictures: the presenter's BMP files read as
// RGB, compared pixel for pixel with PNG files under tests/scenario_run/golden/.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace scenario_shots {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row after row from the top, 3 bytes a pixel
};

// A 24- or 32-bit uncompressed or bit-field BMP file, as the presenter writes them; nullopt
// with the reason in `why` for anything else.
std::optional<Picture> read_bmp(const std::filesystem::path& path, std::string& why);
// 8-bit RGB PNG files.
bool write_png(const std::filesystem::path& path, const Picture& picture, std::string& why);
std::optional<Picture> read_png(const std::filesystem::path& path, std::string& why);

// Compares `actual` with `golden`: an empty string when they are the same, pixel for
// pixel. Otherwise what differs, after writing `actual` and a picture of the difference
// (differing pixels red, the rest dimmed) into `failures` as <name>.actual.png and
// <name>.diff.png, which the message names.
std::string compare(const Picture& actual, const std::filesystem::path& golden, const std::filesystem::path& failures,
                    const std::string& name);

}  // namespace scenario_shots
