#include "text/text_codes.h"

#include "text/encoding.h"

#include <openssl/evp.h>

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

std::string Digest(const EVP_MD* type, std::string_view bytes, bool upper) {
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

bool Unreserved(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

std::string Md5Hex(std::string_view text, const Md5Options& options) {
  std::string hex = options.toUtf8 ? Digest(EVP_md5(), GbkToUtf8(text), options.upper)
                                   : Digest(EVP_md5(), text, options.upper);
  if (options.middle16 && hex.size() == 32) return hex.substr(8, 16);
  return hex;
}

std::string PercentEncode(std::string_view text, const PercentOptions& options) {
  std::string source = options.toUtf8 ? GbkToUtf8(text) : std::string(text);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(source.size() * 3);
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

std::string Sha256Hex(std::string_view bytes) { return Digest(EVP_sha256(), bytes, false); }

}  // namespace cenlu
