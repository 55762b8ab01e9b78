/*
 * Gates the PEF loader behind a SHA-1 comparison, so the loader never sees data whose digest
 * differs; the one-argument form supplies the program's own expected digest to the form that does
 * the work.
 */
#include "runtime/verify_application.h"

#include "runtime/pef_loader.h"
#include "runtime/services.h"
#include "runtime/sha1.h"

std::optional<std::string> verify_application(const std::vector<uint8_t>& data,
                                              const std::string& expected_digest) {
  std::string digest = sha1_hex(data.data(), data.size());
  // The length test keeps two empty digests from passing as equal.
  if (digest.size() != 40 || digest != expected_digest)
    return "this is not the Vexhold application this port was built from (SHA-1 " + digest + ", expected " +
           expected_digest + ")";
  PefLoader loader;
  loader.image = data.data();
  loader.image_size = data.size();
  if (!load_pef(loader)) return loader.error;
  return std::nullopt;
}

std::optional<std::string> verify_application(const std::vector<uint8_t>& data) {
  return verify_application(data, expected_application_digest());
}
