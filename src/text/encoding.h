#pragma once
// Byte text: std::string holding GB18030 (byte-identical to GBK for every GBK character).
// Conversions to UTF-16LE and UTF-8 happen only at the edges: package files, HTTP bodies,
// the GUI and file names.

#include <cstddef>
#include <string>
#include <string_view>

namespace cenlu {

// Length in bytes (1, 2 or 4) of the GB18030 character that starts at byte index `pos`
// (0-based), 0 at or past the end. A lone or malformed byte counts as one character. The one place
// that decides character boundaries: every search and replacement steps with it.
std::size_t CharLength(std::string_view text, std::size_t pos);

// UTF-16LE bytes to byte text. Stops at the first zero unit. A byte-order mark becomes "?"
// (byte text has no place for it, and the written package keeps the field text as read).
std::string Utf16ToGbk(std::string_view utf16le);
std::string Utf8ToUtf16(std::string_view utf8);
std::string Utf8ToGbk(std::string_view utf8);
// Byte text to UTF-16LE, with the terminating zero unit unless told otherwise. An empty text
// gives empty bytes.
enum class Utf16End { kTerminator, kNoTerminator };
std::string GbkToUtf16(std::string_view text, Utf16End end = Utf16End::kTerminator);
std::string GbkToUtf8(std::string_view text);
// Reverses by characters, or by bytes when asked.
enum class ReverseBy { kCharacters, kBytes };
std::string ReverseText(std::string_view text, ReverseBy by = ReverseBy::kCharacters);
// Appends the native path separator unless the path already ends with one.
std::string WithTrailingBackslash(std::string_view path);

// Converts between any two charsets the system knows by name (iconv's names, in any case; on
// Windows the common web charsets map to code pages; "GBK", "GB2312", "CP936" and "936" mean
// byte text, GB18030). A UTF-8 byte-order mark is dropped; every undecodable byte becomes "?".
// Returns false on failure: out then holds what could be converted, "" for an unknown
// charset. Used at the edges where a page names its own charset.
bool ConvertCharset(std::string_view in, std::string_view from, std::string_view to,
                    std::string& out);

// False only on a Windows host that lacks the GB18030 code page (54936): byte text then goes
// through code page 936 (GBK), and characters outside GBK become "?".
bool FourByteCharactersSupported();

// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace cenlu
