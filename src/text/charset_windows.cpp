// Conversions on Windows: byte text through the system's GB18030 code page (54936), UTF-8 and
// UTF-16 by hand, so the program needs no iconv there. The results match the iconv build: an
// undecodable unit becomes "?" and the conversion goes on behind it.
#ifdef _WIN32

#include "text/charset_convert.h"
#include "text/encoding.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace cenlu {

namespace {

constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;

// Real Windows has 54936; Wine 8 does not. Without it GBK (936) still covers every character
// of the packages except the few GBK lacks, which then become "?".
UINT ByteTextCodePage() {
  static const UINT page = [] {
    // U+0080 is a four-byte sequence: only a real GB18030 table decodes it.
    const char probe[] = "\x81\x30\x81\x30";
    wchar_t out[4] = {};
    // A system without the code page returns 0 here, which selects GBK just as a wrong decoding
    // does. The static makes the answer the same for the whole run.
    int n = MultiByteToWideChar(kGb18030, MB_ERR_INVALID_CHARS, probe, 4, out, 4);
    return (n == 1 && out[0] == 0x0080) ? kGb18030 : kGbk;
  }();
  return page;
}

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One code point of `w` at `i`: 1 or 2 units, 0 for a lone surrogate (taking one unit).
std::size_t CodePointUnits(const std::wstring& w, std::size_t i) {
  wchar_t c = w[i];
  if (!IsSurrogate(c)) return 1;
  // D83D followed by DE00 is a pair and gives 2. DE00 on its own, or D83D at the end of the text,
  // gives 0, and callers must then step one unit themselves or they would loop forever.
  if (c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) return 2;
  return 0;
}

// Byte text -> UTF-16 units. A byte that starts no character becomes "?".
bool WideFromGb(std::string_view in, std::wstring& out) {
  const UINT page = ByteTextCodePage();
  bool clean = true;
  auto convertRun = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    std::string_view run = in.substr(from, to - from);
    // The first call only measures, and the strict flag makes it fail on any bad byte instead of
    // dropping or replacing it. Nothing has been appended at that point, so the slow path below
    // can start the run afresh.
    int n =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, run.data(), int(run.size()), nullptr, 0);
    if (n > 0) {
      std::size_t old = out.size();
      out.resize(old + std::size_t(n));
      MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, run.data(), int(run.size()), &out[old], n);
      return;
    }
    // Something in the run has no mapping: character by character.
    for (std::size_t i = 0; i < run.size();) {
      // The minimum of 1 keeps the loop moving whatever CharLength returns.
      std::size_t len = std::max<std::size_t>(1, CharLength(run, i));
      wchar_t buffer[4];
      int k = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, run.data() + i, int(len), buffer, 4);
      if (k > 0) {
        // The call reports how many units it wrote, since a four-byte character may need a
        // surrogate pair.
        out.append(buffer, std::size_t(k));
      } else {
        out.push_back(L'?');
        clean = false;
      }
      i += len;
    }
  };
  // Code page 936 reads a lone 0x80 as the euro sign; GB18030 knows no such byte. Runs end at
  // every lone high byte so both builds read the same text.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = CharLength(in, i);
    // A high byte of length 1 has no partner. For 'A', 0x80, 'B' the run "A" is converted, "?" is
    // added and the next run starts at index 2.
    if (len == 1) {
      // The text before the bad byte must be converted first, or the "?" would land ahead of it.
      convertRun(runStart, i);
      out.push_back(L'?');
      clean = false;
      runStart = i + 1;
    }
    i += len;
  }
  convertRun(runStart, in.size());
  return clean;
}

// UTF-16 units -> byte text; what the code page lacks becomes "?".
bool GbFromWide(const std::wstring& w, std::string& out) {
  if (w.empty()) return true;
  const UINT page = ByteTextCodePage();
  const bool gb18030 = page == kGb18030;
  // 54936 takes no default character; 936 reports when it had to use one.
  auto convert = [&](const wchar_t* p, int n, char* dst, int cap, bool* usedDefault) {
    // Each page accepts only its own flags. For 936 the no-best-fit flag stops Windows from
    // putting in a similar-looking character, which would hide a loss; for 54936 the strict flag
    // makes lone surrogates fail.
    DWORD flags = gb18030 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used = FALSE;
    int k = WideCharToMultiByte(page, flags, p, n, dst, cap, nullptr, gb18030 ? nullptr : &used);
    if (usedDefault) *usedDefault = used != FALSE;
    return k;
  };
  bool used = false;
  int n = convert(w.data(), int(w.size()), nullptr, 0, &used);
  // The measuring call also tells whether something would be lost. Only a lossless text is
  // converted in one go; otherwise the loop below finds the characters that have to be replaced.
  if (n > 0 && !used) {
    std::size_t old = out.size();
    out.resize(old + std::size_t(n));
    convert(w.data(), int(w.size()), &out[old], n, nullptr);
    return true;
  }
  bool clean = true;
  for (std::size_t i = 0; i < w.size();) {
    std::size_t units = CodePointUnits(w, i);
    if (units == 0) {
      out.push_back('?');
      clean = false;
      ++i;
      continue;
    }
    char buffer[8];
    bool usedHere = false;
    // Passing both units of a pair together gives one "?" for a character the page lacks, not two.
    int k = convert(w.data() + i, int(units), buffer, sizeof buffer, &usedHere);
    if (k > 0 && !usedHere) {
      out.append(buffer, std::size_t(k));
    } else {
      out.push_back('?');
      clean = false;
    }
    i += units;
  }
  return clean;
}

void AppendUtf16Le(const std::wstring& w, std::string& out) {
  std::size_t old = out.size();
  out.resize(old + 2 * w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    // The low byte goes first whatever the machine's own order, and no byte-order mark is added:
    // 0x5CAD becomes AD 5C.
    out[old + 2 * i] = static_cast<char>(w[i] & 0xFF);
    out[old + 2 * i + 1] = static_cast<char>((w[i] >> 8) & 0xFF);
  }
}

// UTF-16LE bytes -> units; a dangling odd byte becomes "?".
bool WideFromUtf16Le(std::string_view in, std::wstring& out) {
  // Five bytes give two units, and the fifth byte is reported as "?" below.
  std::size_t units = in.size() / 2;
  std::size_t old = out.size();
  out.resize(old + units);
  for (std::size_t i = 0; i < units; ++i)
    out[old + i] = wchar_t(static_cast<unsigned char>(in[2 * i]) |
                           (static_cast<unsigned char>(in[2 * i + 1]) << 8));
  if (in.size() % 2) {
    out.push_back(L'?');
    return false;
  }
  return true;
}

bool WideFromUtf16Be(std::string_view in, std::wstring& out) {
  std::string swapped(in);
  // The bound leaves an odd last byte where it is, so the little-endian reader handles it as a
  // dangling byte.
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return WideFromUtf16Le(swapped, out);
}

// UTF-8 -> units. An invalid byte becomes "?" and decoding goes on with the next byte; a
// sequence cut off by the end of the input becomes one "?".
bool WideFromUtf8(std::string_view in, std::wstring& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  bool clean = true;
  // No input byte yields more than one unit (four bytes make at most two), so this reserve is
  // enough.
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(wchar_t(c));
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t min, cp;
    if ((c & 0xE0) == 0xC0) {
      // min is the smallest code point that needs this length. It turns away overlong forms: C0 80
      // decodes to 0, which is below 0x80.
      length = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = c & 0x07;
    } else {
      out.push_back(L'?');
      clean = false;
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k < length && i + k < n && (p[i + k] & 0xC0) == 0x80) {
      cp = (cp << 6) | (p[i + k] & 0x3F);
      ++k;
    }
    // The bytes E5 B2 at the end of the input give one "?". In E5 B2 41 the sequence is broken
    // instead: E5 gives "?", B2 is then tried as a lead byte and gives another, and 41 is kept as
    // "A".
    if (k < length) {
      out.push_back(L'?');
      clean = false;
      if (i + k >= n) break;  // cut off at the end
      ++i;
      continue;
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(L'?');
      clean = false;
      // Only the lead byte is skipped, so the bytes behind it are judged again. ED A0 80, an
      // encoded surrogate, therefore becomes three "?".
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits
      // 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(wchar_t(0xD800 + (cp >> 10)));
      out.push_back(wchar_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(wchar_t(cp));
    }
    i += length;
  }
  return clean;
}

bool Utf8FromWide(const std::wstring& w, std::string& out) {
  bool clean = true;
  // Three bytes per unit is the upper bound: a pair takes two units but only four bytes.
  out.reserve(out.size() + w.size() * 3);
  for (std::size_t i = 0; i < w.size();) {
    std::size_t units = CodePointUnits(w, i);
    std::uint32_t cp;
    if (units == 0) {
      out.push_back('?');
      clean = false;
      ++i;
      continue;
    }
    // The reverse of the split in WideFromUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    cp = units == 2 ? 0x10000 + ((std::uint32_t(w[i]) - 0xD800) << 10) + (w[i + 1] - 0xDC00)
                    : std::uint32_t(w[i]);
    i += units;
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // The bits are split 4, 6 and 6: U+5CAD becomes E5 B2 AD.
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return clean;
}

// Charsets by the names pages and callers use.
enum class Kind { kUtf8, kUtf16Le, kUtf16Be, kCodePage, kUnknown };
struct Charset {
  Kind kind = Kind::kUnknown;
  UINT page = 0;
};

Charset CharsetNamed(const char* name) {
  // Names are compared in capitals, so "utf-8" and "UTF-8" are the same. The fixed lists come
  // before the number patterns, so names such as CP936 and CP950 are settled there and never reach
  // the general CP rule.
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* candidate : names)
      if (n == candidate) return true;
    return false;
  };
  if (is({"UTF-8", "UTF8"})) return {Kind::kUtf8};
  if (is({"UTF-16LE", "UCS-2LE", "UTF-16", "UCS-2"})) return {Kind::kUtf16Le};
  if (is({"UTF-16BE", "UCS-2BE"})) return {Kind::kUtf16Be};
  if (is({"GB18030", "GBK", "GB2312", "CP936", "936", "EUC-CN", "X-GBK", "GB_2312-80"}))
    return {Kind::kCodePage, ByteTextCodePage()};
  if (is({"BIG5", "BIG-5", "CP950", "BIG5-HKSCS"})) return {Kind::kCodePage, 950};
  if (is({"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J"})) return {Kind::kCodePage, 932};
  if (is({"EUC-JP"})) return {Kind::kCodePage, 20932};
  if (is({"EUC-KR", "CP949", "KS_C_5601-1987"})) return {Kind::kCodePage, 949};
  if (is({"ASCII", "US-ASCII", "ANSI_X3.4-1968"})) return {Kind::kCodePage, 20127};
  if (is({"LATIN1", "L1", "ISO8859-1"})) return {Kind::kCodePage, 28591};
  if (is({"KOI8-R"})) return {Kind::kCodePage, 20866};
  unsigned number = 0;
  // ISO-8859-1 gives page 28591 and ISO-8859-15 gives 28605. Numbers outside 1 to 15 fall through
  // and end as unknown.
  if (std::sscanf(n.c_str(), "ISO-8859-%u", &number) == 1 && number >= 1 && number <= 15)
    return {Kind::kCodePage, 28590 + number};
  if (std::sscanf(n.c_str(), "WINDOWS-%u", &number) == 1 ||
      std::sscanf(n.c_str(), "CP%u", &number) == 1) {
    // A page this system does not have stays unknown, so ConvertCharset refuses it before
    // converting anything.
    if (IsValidCodePage(number)) return {Kind::kCodePage, number};
  }
  return {};
}

bool DecodeTo(const Charset& from, std::string_view in, std::wstring& out) {
  switch (from.kind) {
    case Kind::kUtf8:
      return WideFromUtf8(in, out);
    case Kind::kUtf16Le:
      return WideFromUtf16Le(in, out);
    case Kind::kUtf16Be:
      return WideFromUtf16Be(in, out);
    case Kind::kCodePage:
      // Byte text takes the same route as in Convert, so both entry points replace bad bytes
      // alike.
      if (from.page == ByteTextCodePage()) return WideFromGb(in, out);
      {
        int n = MultiByteToWideChar(from.page, MB_ERR_INVALID_CHARS, in.data(), int(in.size()),
                                    nullptr, 0);
        bool clean = n > 0;
        DWORD flags = clean ? MB_ERR_INVALID_CHARS : 0;
        // When the strict measurement failed, this one measures again without the strict flag. The
        // caller then still gets the readable text, with false to say that it is not exact. The
        // conversion below must use the same flags, or its length could differ from n.
        n = MultiByteToWideChar(from.page, flags, in.data(), int(in.size()), nullptr, 0);
        if (n <= 0) return false;
        std::size_t old = out.size();
        out.resize(old + std::size_t(n));
        MultiByteToWideChar(from.page, flags, in.data(), int(in.size()), &out[old], n);
        return clean;
      }
    case Kind::kUnknown:
      break;
  }
  return false;
}

bool EncodeFrom(const Charset& to, const std::wstring& w, std::string& out) {
  switch (to.kind) {
    case Kind::kUtf8:
      return Utf8FromWide(w, out);
    case Kind::kUtf16Le:
      AppendUtf16Le(w, out);
      return true;
    case Kind::kUtf16Be: {
      std::string le;
      AppendUtf16Le(w, le);
      for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
      out += le;
      return true;
    }
    case Kind::kCodePage:
      if (to.page == ByteTextCodePage()) return GbFromWide(w, out);
      {
        // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered before
        // the call.
        if (w.empty()) return true;
        BOOL used = FALSE;
        const bool utf7or8 = to.page == CP_UTF7 || to.page == CP_UTF8;
        int n = WideCharToMultiByte(to.page, 0, w.data(), int(w.size()), nullptr, 0, "?",
                                    utf7or8 ? nullptr : &used);
        if (n <= 0) return false;
        std::size_t old = out.size();
        out.resize(old + std::size_t(n));
        WideCharToMultiByte(to.page, 0, w.data(), int(w.size()), &out[old], n, "?",
                            utf7or8 ? nullptr : &used);
        // The output is complete even when this is false; some character was then written as "?".
        return !used;
      }
    case Kind::kUnknown:
      break;
  }
  return false;
}

}  // namespace

namespace text_internal {

bool Convert(Direction direction, std::string_view in, std::string& out) {
  // Text is appended and out is never cleared here, so empty input leaves it as it was and counts
  // as success.
  if (in.empty()) return true;
  if (AppendShortAscii(direction, in, out)) return true;
  std::wstring wide;
  bool clean = true;
  switch (direction) {
    case Direction::kUtf16ToByteText:
      clean = WideFromUtf16Le(in, wide);
      // The encoder stands before clean in the condition on purpose: the other way round, a
      // decoding problem would skip it and out would get no text at all.
      return GbFromWide(wide, out) && clean;
    case Direction::kUtf8ToByteText:
      clean = WideFromUtf8(in, wide);
      return GbFromWide(wide, out) && clean;
    case Direction::kByteTextToUtf16:
      clean = WideFromGb(in, wide);
      AppendUtf16Le(wide, out);
      return clean;
    case Direction::kByteTextToUtf8:
      clean = WideFromGb(in, wide);
      return Utf8FromWide(wide, out) && clean;
    case Direction::kUtf8ToUtf16:
      clean = WideFromUtf8(in, wide);
      AppendUtf16Le(wide, out);
      return clean;
  }
  return false;
}

}  // namespace text_internal

bool ConvertCharset(std::string_view in, std::string_view from, std::string_view to,
                    std::string& out) {
  // Unlike Convert, this replaces what out held, so in must not be a view into out.
  out.clear();
  Charset source = CharsetNamed(std::string(from).c_str());
  Charset target = CharsetNamed(std::string(to).c_str());
  // On an unknown name out is left empty, which differs from a conversion with replacements: that
  // also returns false but leaves text behind.
  if (source.kind == Kind::kUnknown || target.kind == Kind::kUnknown) return false;
  // Without this the mark would be decoded as U+FEFF and turn up as a character at the start of
  // the result.
  if (source.kind == Kind::kUtf8 && in.starts_with("\xEF\xBB\xBF")) in.remove_prefix(3);
  std::wstring wide;
  bool clean = DecodeTo(source, in, wide);
  return EncodeFrom(target, wide, out) && clean;
}

// False means the GBK fallback is in use, where a character that needs four bytes in GB18030 comes
// out as "?".
bool FourByteCharactersSupported() { return ByteTextCodePage() == kGb18030; }

}  // namespace cenlu

#endif  // _WIN32
