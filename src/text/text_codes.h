#pragma once
#include <string>
#include <string_view>

namespace cenlu {

// What is hashed and how the digits are written.
struct Md5Options {
  bool toUtf8 = false;    // hash the text's UTF-8 form instead of its bytes
  bool upper = false;     // upper-case digits
  bool middle16 = false;  // only digits 9 to 24
};
// Hexadecimal MD5 of the text.
std::string Md5Hex(std::string_view text, const Md5Options& options = {});

struct PercentOptions {
  bool keepUnreserved = true;  // "-", ".", digits and ASCII letters stay as they are
  bool toUtf8 = false;         // encode the text's UTF-8 form instead of its bytes
};
// "%XX" for every byte except the kept ones.
std::string PercentEncode(std::string_view text, const PercentOptions& options = {});
std::string Sha256Hex(std::string_view bytes);

}  // namespace cenlu
