/*
 * Runs external command-line tools for the tests and builds the byte data they are fed. On systems
 * other than Windows, run_tool starts a program in a given home directory and collects its output,
 * either directly through fork and a pipe or, when the hang rule sets a bound, through a shell
 * under the process support. The rest compiles everywhere and works in memory, apart from the two
 * helpers that read and write whole files: it packs and unpacks MacBinary files, wraps user data
 * in raw CD sectors and makes repeatable filler.
 */
#include "support/storage_fixtures.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/byte_reading.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

#ifndef _WIN32
bool tool_available(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The same two directories are appended to PATH when a tool is run, so a tool found here is
  // found there too. Empty PATH entries are skipped below, although a shell would read them as the
  // current directory.
  path += ":/sbin:/usr/sbin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

#endif  // !_WIN32

std::string missing_tools(std::initializer_list<const char*> names) {
  std::string missing;
  for (const char* n : names)
    if (!tool_available(n)) missing += (missing.empty() ? "" : " ") + std::string(n);
  return missing;
}

#ifndef _WIN32
namespace {
// A bounded tool runs under the process support, which ends it by its rule with all it
// started: a shell goes to `home` and runs it there with its standard output joined to its
// standard error.
int run_bounded_tool(const std::vector<std::string>& argv, const fs::path& home, std::string* output,
                     const HangRule& bound) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string setting = *e;
    // The inherited HOME and PATH are dropped so that each name occurs once in the block, with the
    // values added below.
    if (setting.rfind("HOME=", 0) != 0 && setting.rfind("PATH=", 0) != 0) env.push_back(setting);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/sbin:/usr/sbin");
  // The first operand after a -c script becomes $0, so `home` arrives there and the tool's own
  // words arrive as "$@", with spaces and quotes intact. With exec the tool replaces the shell, so
  // its exit status comes back unchanged.
  std::vector<std::string> args = {"-c", "cd \"$0\" || exit 127; exec \"$@\" 1>&2", home.string()};
  args.insert(args.end(), argv.begin(), argv.end());
  std::string text;
  const StreamedOutcome out =
      run_process_lines("/bin/sh", args, env, bound, [&](const std::string& line) { text += line + "\n"; });
  if (out.killed) {
    if (output) *output = out.hang + ": the tool " + argv[0] + " was ended as hung\n" + text;
    return kToolEndedAsHung;
  }
  if (output) *output = text;
  return out.started ? out.exit_code : -1;
}
}  // namespace

int run_tool(const std::vector<std::string>& argv, const fs::path& home, std::string* output, const HangRule& bound) {
  if (!argv.empty() && hang_bound(bound)) return run_bounded_tool(argv, home, output, bound);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The directory and environment change only in the child; the test process keeps its own.
    if (chdir(home.c_str()) != 0) _exit(127);
    setenv("HOME", home.c_str(), 1);
    setenv("PATH", (std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/sbin:/usr/sbin").c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails, so a tool that cannot be started gives 127 here, not -1.
    // _exit leaves the parent's copied stream buffers and exit handlers alone.
    _exit(127);
  }
  // The parent's copy of the write end must go first, or the read loop would never see end of
  // file.
  close(pipe_fds[1]);
  std::string text;
  char buf[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(got));
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a tool that fills the pipe would otherwise block
  // while its parent waits for it.
  waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
void sparse_file(const fs::path& path, uint64_t size) {
  // resize_file needs an existing file, and emptying it first discards any old content.
  write_bytes(path, {});
  fs::resize_file(path, size);
}
#endif  // !_WIN32

// The first character lands in the top byte, so "TEXT" gives 0x54455854. The uint8_t casts keep
// characters above 0x7F from sign-extending over the other bytes.
uint32_t ostype(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint8_t(code[3]);
}

namespace {

// CRC-16 with polynomial 0x1021 and initial value 0, as MacBinary II uses.
uint16_t crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    // Bits enter from the top: for the single byte 0x01, crc starts as 0x0100, seven shifts make
    // it 0x8000, and the eighth drops that bit and leaves 0x1021.
    crc ^= uint16_t(p[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void append_padded(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  // Rounds the whole buffer up to a multiple of 128: a 130-byte fork after the header makes 258
  // bytes, padded to 384. An empty fork adds nothing.
  out.resize((out.size() + 127) / 128 * 128, 0);
}

}  // namespace

std::vector<uint8_t> macbinary_encode(const MacFile& file) {
  std::vector<uint8_t> out(128, 0);
  out[1] = uint8_t(file.name.size());
  std::memcpy(out.data() + 2, file.name.data(), file.name.size());
  put32(out.data() + 65, file.type);
  put32(out.data() + 69, file.creator);
  out[73] = uint8_t(file.flags >> 8);
  put32(out.data() + 83, uint32_t(file.data.size()));
  put32(out.data() + 87, uint32_t(file.rsrc.size()));
  out[101] = uint8_t(file.flags);
  out[122] = 129;
  out[123] = 129;
  // The checksum covers bytes 0 to 123, so every header field must be set before this point.
  const uint16_t crc = crc16(out.data(), 124);
  out[124] = uint8_t(crc >> 8);
  out[125] = uint8_t(crc);
  append_padded(out, file.data);
  append_padded(out, file.rsrc);
  return out;
}

bool macbinary_decode(const std::vector<uint8_t>& bytes, MacFile& file) {
  if (bytes.size() < 128 || bytes[0] != 0 || bytes[74] != 0 || bytes[1] == 0 || bytes[1] > 63) return false;
  file.name.assign(reinterpret_cast<const char*>(bytes.data() + 2), bytes[1]);
  file.type = be32(bytes.data() + 65);
  file.creator = be32(bytes.data() + 69);
  file.flags = uint16_t(bytes[73] << 8 | bytes[101]);
  // The lengths are widened to 64 bits so that the rounding and sums below cannot wrap for lengths
  // near 4 GiB.
  const uint64_t data_length = be32(bytes.data() + 83);
  const uint64_t rsrc_length = be32(bytes.data() + 87);
  const uint64_t data_at = 128;
  const uint64_t rsrc_at = data_at + (data_length + 127) / 128 * 128;
  if (rsrc_at + rsrc_length > bytes.size() || data_at + data_length > bytes.size()) return false;
  file.data.assign(bytes.begin() + data_at, bytes.begin() + data_at + data_length);
  file.rsrc.assign(bytes.begin() + rsrc_at, bytes.begin() + rsrc_at + rsrc_length);
  return true;
}

std::vector<uint8_t> raw_data_sectors(const std::vector<uint8_t>& user, int mode, uint64_t first_sector) {
  const size_t count = user.size() / 2048;
  std::vector<uint8_t> out(count * 2352, 0);
  for (size_t s = 0; s < count; ++s) {
    uint8_t* sector = out.data() + s * 2352;
    sector[0] = 0;
    std::memset(sector + 1, 0xFF, 10);
    sector[11] = 0;
    // Addresses are minutes, seconds and frames, 75 frames a second, each in BCD. Sector 16
    // becomes 166, which is 0 minutes, 2 seconds and 16 frames, stored as 00 02 16 in hexadecimal.
    const uint64_t address = first_sector + s + 150;
    auto bcd = [](uint64_t v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    sector[12] = bcd(address / 75 / 60);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = uint8_t(mode);
    if (mode == 1) {
      std::memcpy(sector + 16, user.data() + s * 2048, 2048);
    } else {
      // Form 1 subheader, given twice; data follows.
      const uint8_t sub[4] = {0, 0, 0x08, 0};
      std::memcpy(sector + 16, sub, 4);
      std::memcpy(sector + 20, sub, 4);
      std::memcpy(sector + 24, user.data() + s * 2048, 2048);
    }
  }
  return out;
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
  return read_whole_file(path).value_or(std::vector<uint8_t>{});
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> pattern_bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  // The added 1 makes seed 0 start from 1, because a zero state would stay zero through the
  // shifts. Its first byte is then 0x21, the low byte of 0x42021.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = uint8_t(x);
  }
  return out;
}

MacFile mac_file(const std::string& name, const char (&type)[5], const char (&creator)[5], uint16_t flags,
                 std::vector<uint8_t> data, std::vector<uint8_t> rsrc) {
  MacFile f;
  f.name = name;
  f.type = ostype(type);
  f.creator = ostype(creator);
  f.flags = flags;
  f.data = std::move(data);
  f.rsrc = std::move(rsrc);
  return f;
}
