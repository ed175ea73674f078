#pragma once
// The few pieces of cryptography the server needs, on OpenSSL: random bytes, a slow
// salted hash for player secrets, and HMAC-signed texts for tokens and paging cursors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zt::server {

/// `n` bytes from the system's generator (throws when it fails).
std::string RandomBytes(size_t n);
std::string Hex(std::string_view bytes);
std::string Base64Url(std::string_view bytes);
std::optional<std::string> FromBase64Url(std::string_view text);
/// PBKDF2-HMAC-SHA256, 32 bytes.
std::string HashSecret(std::string_view secret, std::string_view salt, int iterations);
std::string HmacSha256(std::string_view key, std::string_view data);
/// Compares without leaking where the first difference is.
bool SameBytes(std::string_view a, std::string_view b);

/// "base64url(payload).base64url(mac)": the payload is readable, not secret.
std::string Sign(std::string_view key, std::string_view payload);
/// The payload when the mac is right, otherwise nothing.
std::optional<std::string> Verify(std::string_view key, std::string_view signed_text);

}  // namespace zt::server
