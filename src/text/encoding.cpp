#include "text/encoding.h"

#include "text/charset_convert.h"

#ifndef _WIN32
#include <iconv.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace cenlu {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

#ifndef _WIN32
// iconv's own failure value.
bool IsBadDescriptor(iconv_t cd) {
  return cd == reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (!IsBadDescriptor(cd_)) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// How many input bytes an undecodable unit takes, so the conversion can resume behind it.
using SkipRule = std::size_t (*)(const char* at, std::size_t left);

std::size_t SkipOneByte(const char*, std::size_t) { return 1; }
std::size_t SkipTwoBytes(const char*, std::size_t left) { return std::min<std::size_t>(2, left); }
std::size_t SkipFourBytes(const char*, std::size_t left) { return std::min<std::size_t>(4, left); }
std::size_t SkipGbCharacter(const char* at, std::size_t left) {
  return std::max<std::size_t>(1, CharLength(std::string_view(at, left), 0));
}

// Output goes through a cache-sized chunk into a string reserved for the worst case, so a big
// text is converted in few iconv calls, copied once and never regrown.
constexpr std::size_t kChunk = 64 * 1024;

// What a cut-off unit at the very end of the input turns into.
enum class CutEnd {
  kOneMark,       // one mark for the whole unit
  kMarkEachByte,  // a mark for each byte, as for any other undecodable byte
};

// The one iconv loop of the program. Converts everything it can; returns false when some
// input had to be replaced.
bool ConvertWith(iconv_t cd, std::string_view in, SkipRule skip, std::string_view question,
                 std::string& out, CutEnd cutEnd = CutEnd::kOneMark) {
  if (IsBadDescriptor(cd)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  thread_local std::vector<char> buffer(kChunk);
  bool clean = true;
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    int error = errno;
    out.append(buffer.data(), outPtr - buffer.data());
    if (rc != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    clean = false;
    out.append(question);
    if (error == EINVAL && cutEnd == CutEnd::kOneMark) break;  // cut off at the very end
    if (error == EINVAL) error = EILSEQ;
    std::size_t step = std::min(inLeft, skip(inPtr, inLeft));
    if (error != EILSEQ) step = inLeft;  // unknown trouble: give up on the rest
    inPtr += step;
    inLeft -= step;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush shift state (stateless charsets write nothing).
  char* outPtr = buffer.data();
  std::size_t outLeft = buffer.size();
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer.data(), outPtr - buffer.data());
  return clean;
}

struct DirectionInfo {
  const char* to;
  const char* from;
  SkipRule skip;
  std::string_view question;
};

const DirectionInfo& Info(text_internal::Direction direction) {
  using D = text_internal::Direction;
  static const DirectionInfo kUtf16ToGb{"GB18030", "UTF-16LE", SkipTwoBytes, "?"};
  static const DirectionInfo kUtf8ToGb{"GB18030", "UTF-8", SkipOneByte, "?"};
  static const DirectionInfo kGbToUtf16{"UTF-16LE", "GB18030", SkipGbCharacter,
                                        std::string_view("?\0", 2)};
  static const DirectionInfo kGbToUtf8{"UTF-8", "GB18030", SkipGbCharacter, "?"};
  static const DirectionInfo kUtf8ToUtf16{"UTF-16LE", "UTF-8", SkipOneByte,
                                          std::string_view("?\0", 2)};
  switch (direction) {
    case D::kUtf16ToByteText:
      return kUtf16ToGb;
    case D::kUtf8ToByteText:
      return kUtf8ToGb;
    case D::kByteTextToUtf16:
      return kGbToUtf16;
    case D::kByteTextToUtf8:
      return kGbToUtf8;
    case D::kUtf8ToUtf16:
      break;
  }
  return kUtf8ToUtf16;
}

// iconv_open loads conversion modules; far too slow to repeat for every small text.
iconv_t Descriptor(text_internal::Direction direction) {
  constexpr int kDirections = 5;
  thread_local std::unique_ptr<IconvHandle> handles[kDirections];
  std::unique_ptr<IconvHandle>& handle = handles[static_cast<int>(direction)];
  if (!handle) {
    const DirectionInfo& info = Info(direction);
    handle = std::make_unique<IconvHandle>(info.to, info.from);
  }
  return handle->get();
}

#endif  // !_WIN32

std::uint16_t UnitAt(const unsigned char* p, std::size_t unit) {
  return static_cast<std::uint16_t>(p[2 * unit] | (p[2 * unit + 1] << 8));
}

// The byte index of every character's first byte, in order.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  starts.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) starts.push_back(i);
  return starts;
}

#ifndef _WIN32
SkipRule SkipFor(const char* charset) {
  std::string name(charset);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name.rfind("UTF-16", 0) == 0 || name.rfind("UCS-2", 0) == 0) return SkipTwoBytes;
  if (name.rfind("UTF-32", 0) == 0 || name.rfind("UCS-4", 0) == 0) return SkipFourBytes;
  if (name.rfind("GB", 0) == 0 || name == "CP936") return SkipGbCharacter;
  return SkipOneByte;
}
#endif  // !_WIN32

}  // namespace

namespace text_internal {

bool IsAscii(std::string_view bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

bool AppendShortAscii(Direction direction, std::string_view in, std::string& out) {
  if (direction == Direction::kUtf16ToByteText || in.size() >= 4096 || !IsAscii(in)) return false;
  if (direction == Direction::kByteTextToUtf16 || direction == Direction::kUtf8ToUtf16) {
    out.reserve(out.size() + 2 * in.size());
    for (char c : in) {
      out.push_back(c);
      out.push_back('\0');
    }
  } else {
    out.append(in);
  }
  return true;
}

#ifndef _WIN32
bool Convert(Direction direction, std::string_view in, std::string& out) {
  if (in.empty()) return true;
  if (AppendShortAscii(direction, in, out)) return true;
  const DirectionInfo& info = Info(direction);
  // No direction more than doubles the bytes; untouched reserve costs address space only.
  out.reserve(out.size() + 2 * in.size() + 16);
  return ConvertWith(Descriptor(direction), in, info.skip, info.question, out);
}
#endif  // !_WIN32

std::string Utf8ToByteTextExact(std::string_view utf8) {
  std::string out;
  Convert(Direction::kUtf8ToByteText, utf8, out);
  return out;
}

}  // namespace text_internal

std::size_t CharLength(std::string_view text, std::size_t pos) {
  std::size_t n = text.size();
  if (pos >= n) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x81 || lead == 0xFF || pos + 1 >= n) return 1;
  unsigned char second = byte(pos + 1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (second >= 0x30 && second <= 0x39 && pos + 3 < n) {
    unsigned char third = byte(pos + 2);
    unsigned char fourth = byte(pos + 3);
    if (third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39) return 4;
  }
  return 1;
}

std::string Utf16ToGbk(std::string_view utf16le) {
  using text_internal::Direction;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf16le.data());
  std::size_t units = utf16le.size() / 2;  // a dangling odd byte is not a unit
  std::string out;
  out.reserve(4 * units + 16);
  std::size_t segment = 0;
  std::size_t i = 0;
  for (; i < units; ++i) {
    std::uint16_t unit = UnitAt(p, i);
    if (unit == 0) break;
    if (unit == 0xFEFF) {
      // Byte text has no byte-order mark; packages written back keep a visible "?" in its place.
      text_internal::Convert(Direction::kUtf16ToByteText,
                             utf16le.substr(2 * segment, 2 * (i - segment)), out);
      out.push_back('?');
      segment = i + 1;
    }
  }
  text_internal::Convert(Direction::kUtf16ToByteText,
                         utf16le.substr(2 * segment, 2 * (i - segment)), out);
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8) {
  std::string out;
  text_internal::Convert(text_internal::Direction::kUtf8ToUtf16, utf8, out);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  // Same result as Utf16ToGbk(Utf8ToUtf16(utf8)) in one pass: a zero unit can only come from a
  // zero byte, and the byte-order mark is EF BB BF.
  using text_internal::Direction;
  std::size_t end = utf8.find('\0');
  if (end != std::string_view::npos) utf8 = utf8.substr(0, end);
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string out;
  out.reserve(2 * utf8.size() + 16);
  std::size_t segment = 0;
  for (std::size_t bom = utf8.find(kBom); bom != std::string_view::npos;
       bom = utf8.find(kBom, segment)) {
    text_internal::Convert(Direction::kUtf8ToByteText, utf8.substr(segment, bom - segment), out);
    out.push_back('?');
    segment = bom + kBom.size();
  }
  text_internal::Convert(Direction::kUtf8ToByteText, utf8.substr(segment), out);
  return out;
}

std::string GbkToUtf16(std::string_view text, Utf16End end) {
  std::string out;
  if (text.empty()) return out;
  text_internal::Convert(text_internal::Direction::kByteTextToUtf16, text, out);
  if (end == Utf16End::kTerminator) out.append(2, '\0');
  return out;
}

std::string GbkToUtf8(std::string_view text) {
  std::string out;
  text_internal::Convert(text_internal::Direction::kByteTextToUtf8, text, out);
  return out;
}

std::string ReverseText(std::string_view text, ReverseBy by) {
  if (by == ReverseBy::kBytes) return std::string(text.rbegin(), text.rend());
  std::vector<std::size_t> starts = CharacterStarts(text);
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    out.append(text.substr(*it, end - *it));
    end = *it;
  }
  return out;
}

std::string WithTrailingBackslash(std::string_view path) {
  // The last character, not the last byte: a double-byte character may end in 0x5C.
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) last = i;
  std::string out(path);
  bool endsWithSeparator =
      last != std::string_view::npos && path.size() - last == 1 && path[last] == kSeparator;
#ifdef _WIN32
  // Windows takes "/" as a separator too: "a/" needs no second one.
  if (last != std::string_view::npos && path.size() - last == 1 && path[last] == '/')
    endsWithSeparator = true;
#endif
  if (!endsWithSeparator) out.push_back(kSeparator);
  return out;
}

#ifndef _WIN32
bool ConvertCharset(std::string_view in, std::string_view from, std::string_view to,
                    std::string& out) {
  // Byte text is GB18030, which reads every GBK page and keeps characters GBK lacks.
  auto name = [](std::string_view charset) {
    std::string upper(charset);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "GBK" || upper == "GB2312" || upper == "CP936" || upper == "936")
      return std::string("GB18030");
    return upper;
  };
  out.clear();
  const std::string source = name(from), target = name(to);
  IconvHandle handle(target.c_str(), source.c_str());
  if (IsBadDescriptor(handle.get())) return false;
  if (source == "UTF-8" && in.starts_with("\xEF\xBB\xBF")) in.remove_prefix(3);
  std::string question;
  {
    IconvHandle ascii(target.c_str(), "ASCII");
    ConvertWith(ascii.get(), "?", SkipOneByte, "", question);
  }
  out.reserve(in.size() + in.size() / 2 + 16);
  return ConvertWith(handle.get(), in, SkipFor(source.c_str()), question, out,
                     CutEnd::kMarkEachByte);
}

bool FourByteCharactersSupported() { return true; }
#endif  // !_WIN32

bool IsValidUtf8(std::string_view bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t min;
    std::uint32_t cp;
    if ((p[i] & 0xE0) == 0xC0) {
      length = 2, min = 0x80, cp = p[i] & 0x1F;
    } else if ((p[i] & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = p[i] & 0x0F;
    } else if ((p[i] & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = p[i] & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace cenlu
