/*
 * Wraps libsodium for random texts, password hashes and digests. The texts are first written by
 * libsodium as NUL-terminated strings into buffers sized for them, then returned without the
 * terminator. crypto_init() has to succeed before the others are called.
 */
#include "util/crypto.hpp"

#include <vector>

#include <sodium.h>

namespace vantiro::service {
Status crypto_init() {
  if (sodium_init() < 0)
    return make_error("libsodium could not start");
  return {};
}

std::string random_hex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // One byte more than the hex digits, for the NUL that sodium_bin2hex() writes; pop_back() takes
  // it off again.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

std::string random_token(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length macro counts the NUL too: 32 bytes need 44, of which 43 are text, so the string is
  // cut below.
  std::string text(sodium_base64_ENCODED_LEN(bytes, variant), '\0');
  sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), variant);
  text.resize(std::char_traits<char>::length(text.c_str()));
  sodium_memzero(raw.data(), raw.size());
  return text;
}

Result<std::string> hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return make_error("out of memory while hashing the password");
  return std::string(out);
}

bool verify_password(std::string_view password, const std::string& stored_hash) {
  // False for a stored hash that cannot be parsed, as well as for a wrong password.
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::string secret_digest(std::string_view secret) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(secret.data()),
                     secret.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace vantiro::service
