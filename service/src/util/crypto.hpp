#pragma once
// Secrets: random tokens, password hashes (Argon2id) and key digests, all from libsodium.
// Any thread; `crypto_init()` must have run once before (the service does it at start).
#include <string>
#include <string_view>

#include "vantiro/result.hpp"

namespace vantiro::service {

Status crypto_init();

// `bytes` random bytes as lower-case hex (2 * bytes characters).
std::string random_hex(size_t bytes);

// A random secret for a person to carry (API keys, e-mail tokens): URL-safe Base64 without
// padding of `bytes` random bytes.
std::string random_token(size_t bytes);

// Argon2id in libsodium's self-describing text form (salt and costs included). Each hash
// or check takes 64 MiB and most of a second of a core: the caller bounds how many run at
// once (the accounts' hashing pool).
Result<std::string> hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string& stored_hash);

// A keyless digest (BLAKE2b-256, hex) of a high-entropy secret, for lookups by secret
// without keeping the secret itself. Not for passwords.
std::string secret_digest(std::string_view secret);

}  // namespace vantiro::service
