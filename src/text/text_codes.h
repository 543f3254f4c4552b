#pragma once
#include <string>
#include <string_view>

namespace cenlu {

// Hexadecimal MD5 of the text's bytes (or of its UTF-8 form when asked). Lower case unless
// upper is asked; `middle16` returns digits 9 to 24.
std::string Md5Hex(std::string_view text, bool toUtf8 = false, bool upper = false,
                   bool middle16 = false);
// "%XX" for every byte except (when kept) "-", ".", digits and ASCII letters.
std::string PercentEncode(std::string_view text, bool keepUnreserved = true, bool toUtf8 = false);
std::string Sha256Hex(std::string_view bytes);

}  // namespace cenlu
