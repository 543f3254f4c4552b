/*
 * Turns byte strings into printable ASCII: hexadecimal hashes and percent escapes. The hash
 * functions pick a digest type and pass it to Digest, which has a Windows and an OpenSSL form with
 * the same signature; both end in Hex. Where the options ask for it, the text goes through
 * GbkToUtf8 first, which can change the result for the same text.
 */
#include "text/text_codes.h"

#include "text/encoding.h"

#ifdef _WIN32
#include <windows.h>
// needs windows.h first
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cctype>
#include <memory>

namespace cenlu {

namespace {

std::string Hex(const unsigned char* bytes, std::size_t length, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

#ifdef _WIN32
// Windows' own hashes (CNG), so the Windows build needs no OpenSSL.
using DigestType = LPCWSTR;
DigestType Md5Type() { return BCRYPT_MD5_ALGORITHM; }
DigestType Sha256Type() { return BCRYPT_SHA256_ALGORITHM; }

// Gives an empty string when a step fails, so a caller can tell failure by the length. The handles
// are closed by hand, the hash before the provider it was created from.
std::string Digest(DigestType type, std::string_view bytes, bool upper) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, type, nullptr, 0))) return {};
  std::string hex;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[64];
  DWORD length = 0, got = 0;
  if (BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH,
                                       reinterpret_cast<PUCHAR>(&length), sizeof length, &got,
                                       0)) &&
      length <= sizeof digest &&
      BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    bool ok = true;
    // BCryptHashData takes at most 4 GB per call.
    for (std::size_t done = 0; ok && done < bytes.size();) {
      // A 2.5 GiB input goes in as chunks of 1, 1 and 0.5 GiB; an empty one skips the loop and
      // still gets the digest of zero bytes.
      ULONG chunk = ULONG(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      ok = BCRYPT_SUCCESS(BCryptHashData(
          hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), chunk, 0));
      done += chunk;
    }
    if (ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, length, 0)))
      hex = Hex(digest, length, upper);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return hex;
}
#else
using DigestType = const EVP_MD*;
DigestType Md5Type() { return EVP_md5(); }
DigestType Sha256Type() { return EVP_sha256(); }

// The unique_ptr frees the context on every return, and a failed step gives an empty string as in
// the Windows form.
std::string Digest(DigestType type, std::string_view bytes, bool upper) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return {};
  }
  return Hex(digest, length, upper);
}
#endif

bool Unreserved(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

std::string Md5Hex(std::string_view text, const Md5Options& options) {
  std::string hex = options.toUtf8 ? Digest(Md5Type(), GbkToUtf8(text), options.upper)
                                   : Digest(Md5Type(), text, options.upper);
  // The size test covers a failed Digest, whose empty string would make substr(8, 16) throw.
  if (options.middle16 && hex.size() == 32) return hex.substr(8, 16);
  return hex;
}

std::string PercentEncode(std::string_view text, const PercentOptions& options) {
  std::string source = options.toUtf8 ? GbkToUtf8(text) : std::string(text);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(source.size() * 3);
  // The loop variable is unsigned so that bytes from 0x80 up give valid indexes into kDigits: 0xE4
  // gives 'E' and '4', hence "%E4". A signed char could shift to a negative index.
  for (unsigned char c : source) {
    if (options.keepUnreserved && Unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0x0F]);
    }
  }
  return out;
}

std::string Sha256Hex(std::string_view bytes) { return Digest(Sha256Type(), bytes, false); }

}  // namespace cenlu
