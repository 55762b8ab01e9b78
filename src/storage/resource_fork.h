// Resource forks in the standard Mac OS layout, as whole byte images: the one reader
// (image -> entry list) and the one writer (entry list -> canonical image).
//
// Every fork the system keeps on the host goes through these two functions: ".rsrc"
// side files, forks copied out of a CD image, system forks. The reader takes any
// well-formed fork and refuses anything else without reading outside its bytes; the
// writer always lays a fork out the same way and refuses an entry list that the
// layout cannot hold instead of writing a corrupt fork.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One resource of an open resource file.
struct ResourceEntry {
  uint32_t type = 0;          // four characters, the first in the top byte
  int16_t id = 0;
  std::string name;           // Mac Roman bytes, at most 255; empty: no name
  uint8_t attributes = 0;     // as read from the fork
  std::vector<uint8_t> data;  // the resource's bytes, content untouched
  uint32_t handle = 0;        // guest handle made on first request; 0 until then
};

// Result codes of the fork routines (classic Mac OS numbering).
constexpr int16_t kResForkOk = 0;
constexpr int16_t kResForkMapError = -199;  // map damaged, or a layout the map cannot hold

// Parses a fork image. On success appends one entry per resource, in type-list order and
// within a type in reference-list order (handle 0, name empty when the resource has none)
// and returns true. An empty image is a fork with no resources. Anything malformed
// (image of 1 to 15 bytes, an offset, count, name or data block outside the image, more
// entries or data than the image can hold) returns false, leaves `out` unchanged and,
// when `why` is given, says what was wrong. The caller answers false with
// kResForkMapError.
bool res_parse_fork(const std::vector<uint8_t>& image, std::vector<ResourceEntry>& out,
                    std::string* why = nullptr);

// Lays out `entries` as a fork image: header and 240 zero bytes, the data area, the map;
// types in ascending order of their 32-bit code, entries of one type in list order,
// handles written as 0. Returns kResForkOk and fills `image`, or kResForkMapError when
// the layout cannot hold the list (a name longer than 255 bytes, a data offset past
// 16 MiB, names or reference lists past the map's 64 KiB offsets, more than 32,768
// types, more than 65,536 resources of one type, a fork past 4 GiB); then `image` is
// left empty and `why`, when given, says which limit was passed.
int16_t res_write_fork(const std::vector<ResourceEntry>& entries, std::vector<uint8_t>& image,
                       std::string* why = nullptr);

// Appends a value big-endian.
void put_be16(std::vector<uint8_t>& out, uint16_t value);
void put_be32(std::vector<uint8_t>& out, uint32_t value);
