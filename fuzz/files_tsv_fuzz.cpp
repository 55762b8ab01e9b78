// The system folder's "files.tsv". The input is written as "files.tsv" into a scratch
// folder that also holds two small fork files ("System.rsrc" and "fonts/Geneva"); the
// list is read. Every fork delivered is a non-empty file's bytes, and a listed name is
// the hex it was written as.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "runtime/log.h"
#include "storage/system_resources.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

const fs::path& scratch() {
  static const fs::path dir = [] {
    const std::string pattern = fuzz_scratch_folder("files_tsv_fuzz").string();
    fs::path d(pattern);
    fs::create_directory(d / "fonts");
    write_file(d / "System.rsrc", std::string(300, 'S'));
    write_file(d / "fonts" / "Geneva", std::string(70, 'G'));
    write_file(d / "empty", "");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  log_mask = 0;  // skipped lines are logged; quiet here
  write_file(scratch() / "files.tsv", std::string(reinterpret_cast<const char*>(data), size));
  for (const SystemResourceFork& fork : res_read_files_tsv(scratch())) {
    if (fork.fork.empty()) std::abort();
    if (fork.mac_name.size() > 512) std::abort();  // two digits a byte, lines of 1,023 bytes at most
  }
  return 0;
}
