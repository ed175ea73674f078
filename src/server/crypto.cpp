/*
 * Wraps OpenSSL's random, PBKDF2 and HMAC calls for the server, and builds signed texts on top of
 * them. Sign encodes a payload and its HMAC and joins them with a dot; Verify splits, decodes and
 * recomputes before it hands the payload back. A failing OpenSSL call throws, while malformed or
 * wrongly signed text gives nothing.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace zt::server {

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("the system's random generator failed");
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned, since a negative char would index before the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

namespace {
const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string Base64Url(std::string_view bytes) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kB64[(acc >> bits) & 63];
    }
  }
  // Leftover bits are filled up with zeros and no "=" is added: the single byte 0xFF gives 63 and
  // then 48, which is "_w".
  if (bits > 0) out += kB64[(acc << (6 - bits)) & 63];
  return out;
}

std::optional<std::string> FromBase64Url(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* p = c ? std::char_traits<char>::find(kB64, 64, c) : nullptr;
    // Padding and a dot are not in the alphabet, so text holding either is refused.
    if (!p) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 255);
    }
  }
  // Fewer than eight leftover bits are dropped; they are the encoder's filling.
  return out;
}

std::string HashSecret(std::string_view secret, std::string_view salt, int iterations) {
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), sizeof out, out) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len))
    throw std::runtime_error("HMAC failed");
  return std::string(reinterpret_cast<char*>(out), len);
}

bool SameBytes(std::string_view a, std::string_view b) {
  // A difference in length shows at once; the contents are compared in constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Sign(std::string_view key, std::string_view payload) {
  return Base64Url(payload) + "." + Base64Url(HmacSha256(key, payload));
}

std::optional<std::string> Verify(std::string_view key, std::string_view signed_text) {
  size_t dot = signed_text.find('.');
  // The length limit bounds the work of decoding and hashing.
  if (dot == std::string_view::npos || signed_text.size() > 4096) return std::nullopt;
  auto payload = FromBase64Url(signed_text.substr(0, dot));
  auto mac = FromBase64Url(signed_text.substr(dot + 1));
  if (!payload || !mac || !SameBytes(*mac, HmacSha256(key, *payload))) return std::nullopt;
  return payload;
}

}  // namespace zt::server
