#pragma once
// iconv plumbing shared by the text layer. Not for use outside src/text: the rest of the
// program converts through encoding.h.

#include <cstddef>
#include <string>
#include <string_view>

namespace cenlu::text_internal {

// Conversions the program makes all the time; each thread keeps its own open descriptors.
enum class Direction {
  kUtf16ToByteText,
  kUtf8ToByteText,
  kByteTextToUtf16,
  kByteTextToUtf8,
  kUtf8ToUtf16,
};

// Appends the conversion of `in` to `out`. Input that cannot be decoded becomes "?" (in the
// output charset) and the conversion goes on behind it. Returns false when anything had to be
// replaced or the descriptor could not be opened.
bool Convert(Direction direction, std::string_view in, std::string& out);

// UTF-8 to byte text without the zero-unit stop and the byte-order-mark rule of Utf8ToGbk:
// turns engine results (cut from a converted subject) back into the subject's own bytes.
std::string Utf8ToByteTextExact(std::string_view utf8);

bool IsAscii(std::string_view bytes);

// Short ASCII texts are the common case for engine results and keys: appends their
// conversion without a converter and returns true, or returns false for every other input.
bool AppendShortAscii(Direction direction, std::string_view in, std::string& out);

}  // namespace cenlu::text_internal
