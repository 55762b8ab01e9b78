// PNG files of 8-bit RGB pixels (3 bytes a pixel, row after row from the top), for the
// golden pictures of the render tests and of the program's runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace png_file {

// false with the reason in `why` when the file cannot be written.
bool write_rgb(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb,
               std::string& why);
// false with the reason in `why` when the file cannot be read as a PNG picture.
bool read_rgb(const std::filesystem::path& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string& why);

}  // namespace png_file
