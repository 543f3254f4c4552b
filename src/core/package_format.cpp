#include "core/package_format.h"

#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <algorithm>
#include <cstring>

namespace cenlu {

// In template order.
const Column kColumns[kColumnCount] = {
    {"title", "宝贝名称", ColumnRule::kQuoted, ""},
    {"cid", "宝贝类目", ColumnRule::kAsIs, ""},
    {"seller_cids", "店铺类目", ColumnRule::kQuoted, ""},
    {"stuff_status", "新旧程度", ColumnRule::kDefault, "0"},
    {"location_state", "省", ColumnRule::kQuoted, ""},
    {"location_city", "城市", ColumnRule::kQuoted, ""},
    {"item_type", "出售方式", ColumnRule::kDefault, "1"},
    {"price", "宝贝价格", ColumnRule::kAsIs, ""},
    {"auction_increment", "加价幅度", ColumnRule::kDefault, "0"},
    {"num", "宝贝数量", ColumnRule::kDefault, "9999"},
    {"valid_thru", "有效期", ColumnRule::kDefault, "7"},
    {"freight_payer", "运费承担", ColumnRule::kDefault, "1"},
    {"post_fee", "平邮", ColumnRule::kDefault, "20"},
    {"ems_fee", "EMS", ColumnRule::kDefault, "30"},
    {"express_fee", "快递", ColumnRule::kDefault, "12"},
    {"has_invoice", "发票", ColumnRule::kDefault, "0"},
    {"has_warranty", "保修", ColumnRule::kDefault, "0"},
    {"approve_status", "放入仓库", ColumnRule::kDefault, "0"},
    {"has_showcase", "橱窗推荐", ColumnRule::kDefault, "1"},
    {"list_time", "开始时间", ColumnRule::kQuotedElse, "\"1980-01-01 00:00:00\""},
    {"description", "宝贝描述", ColumnRule::kQuoted, ""},
    {"cateProps", "宝贝属性", ColumnRule::kQuoted, ""},
    {"postage_id", "邮费模版ID", ColumnRule::kDefault, "0"},
    {"has_discount", "会员打折", ColumnRule::kDefault, "0"},
    {"modified", "修改时间", ColumnRule::kQuoted, ""},
    {"upload_fail_msg", "上传状态", ColumnRule::kQuotedElse, "\"200\""},
    {"picture_status", "图片状态", ColumnRule::kQuotedElse, "\"1;\""},
    {"auction_point", "返点比例", ColumnRule::kDefault, "0"},
    {"picture", "新图片", ColumnRule::kQuoted, ""},
    {"video", "视频", ColumnRule::kQuoted, ""},
    {"skuProps", "销售属性组合", ColumnRule::kQuoted, ""},
    {"inputPids", "用户输入ID串", ColumnRule::kQuoted, ""},
    {"inputValues", "用户输入名-值对", ColumnRule::kQuoted, ""},
    {"outer_id", "商家编码", ColumnRule::kQuoted, ""},
    {"propAlias", "销售属性别名", ColumnRule::kQuoted, ""},
    {"auto_fill", "代充类型", ColumnRule::kDefault, "0"},
    {"num_id", "数字ID", ColumnRule::kDefault, "0"},
    {"local_cid", "本地ID", ColumnRule::kDefault, "0"},
    {"navigation_type", "宝贝分类", ColumnRule::kDefault, "2"},
    {"user_name", "用户名称", ColumnRule::kAsIs, ""},
    {"syncStatus", "宝贝状态", ColumnRule::kAsIs, ""},
    {"is_lighting_consigment", "闪电发货", ColumnRule::kDefault, "116"},
    {"is_xinpin", "新品", ColumnRule::kDefault, "248"},
    {"foodparame", "食品专项", ColumnRule::kQuoted, ""},
    {"features", "尺码库", ColumnRule::kAsIs, ""},
    {"buyareatype", "采购地", ColumnRule::kDefault, "0"},
    {"global_stock_type", "库存类型", ColumnRule::kDefault, "-1"},
    {"global_stock_country", "国家地区", ColumnRule::kAsIs, ""},
    {"sub_stock_type", "库存计数", ColumnRule::kDefault, "2"},
    {"item_size", "物流体积", ColumnRule::kAsIs, ""},
    {"item_weight", "物流重量", ColumnRule::kAsIs, ""},
    {"sell_promise", "退换货承诺", ColumnRule::kDefault, "1"},
    {"custom_design_flag", "定制工具", ColumnRule::kAsIs, ""},
    {"wireless_desc", "无线详情", ColumnRule::kQuoted, ""},
    {"barcode", "商品条形码", ColumnRule::kAsIs, ""},
    {"sku_barcode", "sku 条形码", ColumnRule::kAsIs, ""},
    {"newprepay", "7天退货", ColumnRule::kAsIs, ""},
    {"subtitle", "宝贝卖点", ColumnRule::kQuoted, ""},
    {"cpv_memo", "属性值备注", ColumnRule::kQuoted, ""},
    {"input_custom_cpv", "自定义属性值", ColumnRule::kQuoted, ""},
    {"qualification", "商品资质", ColumnRule::kQuoted, ""},
    {"add_qualification", "增加商品资质", ColumnRule::kDefault, "0"},
    {"o2o_bind_service", "关联线下服务", ColumnRule::kAsIs, ""},
};

const std::string& HeaderTemplate() {
  static const std::string header = [] {
    std::string h = "version 1.00\n";
    for (int i = 0; i < kColumnCount; ++i) h += (i ? "\t" : "") + std::string(kColumns[i].english);
    h += "\n";
    for (int i = 0; i < kColumnCount; ++i) h += (i ? "\t" : "") + std::string(kColumns[i].chinese);
    return h;
  }();
  return header;
}

namespace {

// --- Normalisation passes ---------------------------------------------------------------
// CR, LF, TAB, "<", ">", "\"", "," and "?" are below 0x40 and so never the trailing byte of a
// GB18030 character: byte scans for them are character-wise by construction. "|" and "~"
// can be trailing bytes and go through the character-wise searches.

constexpr char CR = '\r', LF = '\n';

// The passes work in place: a 100 MB package must not be copied a dozen times over.

// Steps 1 and 2 in one pass. Step 1 turns CR LF* into one CR and every other LF into a CR;
// a maximal run of CR and LF bytes therefore becomes a maximal run of CRs, and step 2 drops
// that whole run when it follows ">" or precedes "<".
void UnifyAndStripLineBreaks(std::string& s) {
  std::size_t w = 0, r = 0, n = s.size();
  char* d = s.data();
  while (r < n) {
    char c = d[r];
    if (c != CR && c != LF) {
      d[w++] = c;
      ++r;
      continue;
    }
    std::size_t breaks = 0;
    while (r < n && (d[r] == CR || d[r] == LF)) {
      if (d[r++] == CR)
        while (r < n && d[r] == LF) ++r;
      ++breaks;
    }
    bool afterTag = w > 0 && d[w - 1] == '>';
    bool beforeTag = r < n && d[r] == '<';
    if (!afterTag && !beforeTag)
      for (std::size_t k = 0; k < breaks; ++k) d[w++] = CR;  // breaks <= bytes consumed
  }
  s.resize(w);
}

// Steps 5 and 7 to 11 over text whose line breaks are single CRs. A break stays, as CR LF, only
// where a record starts (before "宝贝名称" or a double quote) and not right after ">"; every
// other break goes. No kept break touches a tag, so step 11 has nothing left to do.
// In place: fresh memory for a second copy of a 100 MB text costs more than the work.
void KeepRecordStarts(std::string& s) {
  static constexpr std::string_view kHeaderStart = "宝贝名称";
  char* d = s.data();
  const std::size_t n = s.size();
  std::size_t w = 0, kept = 0;
  for (std::size_t r = 0; r < n;) {
    const void* cr = std::memchr(d + r, CR, n - r);
    std::size_t stop = cr ? std::size_t(static_cast<const char*>(cr) - d) : n;
    if (stop > r) {
      if (w != r) std::memmove(d + w, d + r, stop - r);
      w += stop - r;
    }
    if (!cr) break;
    r = stop + 1;
    std::string_view rest(d + r, n - r);
    bool recordStart = !rest.empty() && (rest.front() == '"' || rest.starts_with(kHeaderStart));
    // The character before a kept break is never another break.
    if (recordStart && !(w > 0 && d[w - 1] == '>')) {
      d[w++] = CR;
      ++kept;
    }
  }
  s.resize(w + kept);
  d = s.data();
  // Each kept CR becomes CR LF, filled from the back.
  for (std::size_t r = w, out = w + kept; kept > 0;) {
    char c = d[--r];
    if (c == CR) {
      d[--out] = LF;
      --kept;
    }
    d[--out] = c;
  }
}

// "Strip around tags for c": runs of c right after ">" go, then runs of c right before "<".
// Removing a run never joins two runs, so one pass decides each maximal run.
void StripAroundTags(std::string& s, char c) {
  std::size_t r = s.find(c);
  if (r == std::string::npos) return;
  std::size_t w = r, n = s.size();
  char* d = s.data();
  while (r < n) {
    if (d[r] != c) {
      // Copy up to the next c in one move.
      const void* next = std::memchr(d + r, c, n - r);
      std::size_t stop = next ? std::size_t(static_cast<const char*>(next) - d) : n;
      if (w != r) std::memmove(d + w, d + r, stop - r);
      w += stop - r;
      r = stop;
      continue;
    }
    std::size_t j = r;
    while (j < n && d[j] == c) ++j;
    bool afterTag = w > 0 && d[w - 1] == '>';
    bool beforeTag = j < n && d[j] == '<';
    if (!afterTag && !beforeTag) {
      if (w != r) std::memmove(d + w, d + r, j - r);
      w += j - r;
    }
    r = j;
  }
  s.resize(w);
}

// Removes every single-byte character c (character-wise: c may be a trailing byte).
void RemoveChar(std::string& s, char c) {
  const std::string what(1, c);
  long p = FindText(s, what, 1, true);
  if (p < 0) return;
  char* d = s.data();
  const std::size_t n = s.size();
  std::size_t w = std::size_t(p - 1), r = w + 1;
  while (true) {
    // Searched in the part not yet moved, which starts on a character boundary.
    long next = FindText(std::string_view(d + r, n - r), what, 1, true);
    std::size_t stop = next < 0 ? n : r + std::size_t(next - 1);
    std::memmove(d + w, d + r, stop - r);
    w += stop - r;
    if (next < 0) break;
    r = stop + 1;
  }
  s.resize(w);
}

// Step 12: repeated left-to-right replacement of ',",' by ',"' settles where the output
// never ends in ',",'; a trailing-comma check while copying gives the same text in one pass.
void CollapseCommaQuote(std::string& s) {
  if (s.find(",\",") == std::string::npos) return;
  std::size_t w = 0;
  char* d = s.data();
  for (std::size_t r = 0, n = s.size(); r < n; ++r) {
    if (d[r] == ',' && w >= 2 && d[w - 1] == '"' && d[w - 2] == ',') continue;
    d[w++] = d[r];
  }
  s.resize(w);
}

// Replaces every occurrence (case-sensitive, character-wise) by a text no longer than the
// one found, without a second copy of the text.
void ReplaceInPlace(std::string& s, std::string_view find, std::string_view with) {
  long p = FindText(s, find, 1, true);
  if (p < 0) return;
  char* d = s.data();
  const std::size_t n = s.size();
  std::size_t w = std::size_t(p - 1), r = w;
  while (true) {
    std::memcpy(d + w, with.data(), with.size());
    w += with.size();
    r += find.size();
    // Searched in the part not yet moved, which starts on a character boundary.
    long next = FindText(std::string_view(d + r, n - r), find, 1, true);
    std::size_t stop = next < 0 ? n : r + std::size_t(next - 1);
    std::memmove(d + w, d + r, stop - r);
    w += stop - r;
    if (next < 0) break;
    r = stop;
  }
  s.resize(w);
}

// Removes the first occurrence of `what` (case-sensitive, character-wise).
bool RemoveFirst(std::string& s, const std::string& what) {
  long p = FindText(s, what, 1, true);
  if (p < 0) return false;
  s.erase(std::size_t(p - 1), what.size());
  return true;
}

}  // namespace

std::string NormalisePackageText(std::string text, std::string* header) {
  UnifyAndStripLineBreaks(text);  // 1, 2
  RemoveChar(text, '|');          // 3
  StripAroundTags(text, '\t');    // 4
  // 6 touches no line break, so it can run before the breaks are rewritten.
  ReplaceInPlace(text, "?宝贝名称", "宝贝名称");
  ReplaceInPlace(text, "?version", "version");
  KeepRecordStarts(text);    // 5, 7, 8, 9, 10, 11
  CollapseCommaQuote(text);  // 12

  // 13: the header line is one of the first three lines; each line inspected is removed
  // (with one identical copy) before the check.
  std::vector<std::string> pieces;
  for (std::size_t pos = 0; pieces.size() < 3;) {
    std::size_t end = text.find("\r\n", pos);
    pieces.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  if (header) header->clear();
  for (const std::string& piece : pieces) {
    std::string line = piece + "\r\n";
    RemoveFirst(text, line);
    RemoveFirst(text, line);
    if (FindText(piece, "\t宝贝类目\t", 1, true) > 0) {
      if (header) *header = piece;
      break;
    }
  }
  return text;  // 14
}

namespace {

// The file's text in GB18030, or "" when it is no package.
std::string DecodePackageBytes(std::string_view bytes) {
  std::string text = Utf16ToGbk(bytes);
  if (FindText(text, "宝贝名称", 1, true) < 0) {
    text = Utf8ToGbk(bytes);
    if (FindText(text, "宝贝名称", 1, true) < 0) text.assign(bytes);
  }
  if (FindText(text, "宝贝类目", 1, true) < 0) return "";
  return text;
}

}  // namespace

std::string ReadPackageText(std::string_view bytes, std::string* header) {
  if (header) header->clear();
  std::string text = DecodePackageBytes(bytes);
  if (text.empty()) return "";
  return NormalisePackageText(std::move(text), header);
}

bool ReadPackageFile(std::string_view path, std::string& rows, std::string* header,
                     std::size_t pieceBytes) {
  rows.clear();
  if (header) header->clear();
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return false;
  if (pieceBytes < 4) pieceBytes = 4;
  // UTF-16 first, a piece at a time. Pieces end between whole characters (never after the
  // first half of a surrogate pair), so converting them one by one gives the text of the whole.
  std::string text;
  const std::int64_t size = FileSize(path);
  // Mostly no longer than the file; untouched room costs address space only.
  if (size > 0) text.reserve(static_cast<std::size_t>(size));
  std::string piece;
  std::string chunk(pieceBytes, '\0');
  bool readFailed = false;
  bool ended = false;  // a zero unit ends the text, as in Utf16ToGbk
  while (!ended) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got < chunk.size() && std::ferror(file)) readFailed = true;
    piece.append(chunk, 0, got);
    const bool last = got < chunk.size();
    std::size_t units = piece.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
      if (piece[2 * u] == 0 && piece[2 * u + 1] == 0) {
        units = u;
        ended = true;
        break;
      }
    }
    std::size_t take = units;
    if (!ended && !last && take > 0) {
      const auto high = static_cast<unsigned char>(piece[2 * take - 1]);
      if (high >= 0xD8 && high <= 0xDB) --take;  // wait for the other half
    }
    text += Utf16ToGbk(std::string_view(piece).substr(0, 2 * take));
    piece.erase(0, 2 * take);
    if (last) break;
  }
  std::fclose(file);
  if (readFailed) return false;
  if (FindText(text, "宝贝名称", 1, true) < 0) {
    // Not UTF-16: the other encodings need the whole file, which is then small or rare.
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    rows = ReadPackageText(bytes, header);
    return true;
  }
  if (FindText(text, "宝贝类目", 1, true) < 0) return true;
  rows = NormalisePackageText(std::move(text), header);
  return true;
}

long CountRows(std::string_view rows) {
  long count = 1;
  for (std::size_t p = rows.find("\r\n"); p != std::string_view::npos; p = rows.find("\r\n", p + 2))
    ++count;
  return count;
}

std::string RowAt(std::string_view rows, long n) {
  if (n < 1) return "";
  std::size_t pos = 0;
  for (long i = 1; i < n; ++i) {
    std::size_t p = rows.find("\r\n", pos);
    if (p == std::string_view::npos) return "";
    pos = p + 2;
  }
  std::size_t end = rows.find("\r\n", pos);
  return std::string(
      rows.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

static std::vector<std::string_view> SplitView(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    std::size_t p = s.find(sep, pos);
    parts.push_back(s.substr(pos, p == std::string_view::npos ? std::string_view::npos : p - pos));
    if (p == std::string_view::npos) break;
    pos = p + 1;
  }
  return parts;
}

std::string PictureFolderOf(std::string_view packagePath) {
  constexpr std::string_view kExtension = ".csv";
  std::string_view folder = packagePath;
  // "." never stands inside a double-byte character, so these bytes are the last characters.
  if (folder.size() <= kExtension.size() ||
      !EqualsNoCase(folder.substr(folder.size() - kExtension.size()), kExtension))
    return WithTrailingBackslash(folder);
  const std::string_view name = folder.substr(0, folder.size() - kExtension.size());
  // A file named only ".csv" has no extension to remove. The last character decides, not the
  // last byte: a double-byte character may end in 0x5C.
  std::size_t last = 0;
  for (std::size_t i = 0; i < name.size(); i += CharLength(name, i)) last = i;
  bool separator = name.size() - last == 1 && name[last] == kPathSeparator;
#ifdef _WIN32
  separator = separator || (name.size() - last == 1 && name[last] == '/');  // "/" separates too
#endif
  return WithTrailingBackslash(separator ? folder : name);
}

std::string StripFieldQuotes(std::string_view value) {
  if (value == "\"\"") return "";
  std::string v(value);
  std::size_t length = v.size();
  std::size_t first = v.find('"');
  if (first != std::string::npos) v.erase(first, 1);
  // The closing quote is looked for from byte L-1 (1-based) of the shortened value on.
  std::size_t from = length >= 2 ? length - 2 : 0;
  if (from < v.size()) {
    std::size_t last = v.find('"', from);
    if (last != std::string::npos) v.erase(last, 1);
  }
  return v;
}

RowFields::RowFields(std::string_view row, std::string_view header, JobReporter* reporter) {
  fields_ = SplitView(row, '\t');
  if (fields_.size() > 65) {
    // For the support to read; the message is shown whether or not the row could be kept.
    (void)WriteFileBytes(DiagnosticFile(), row);
    if (reporter) reporter->Message("提示", "发现一个错误，请联系客服！");
  }
  if (fields_.size() > 1) {
    names_ = SplitView(header, '\t');
  } else {
    fields_ = SplitView(row, ',');
    names_ = SplitView(header, ',');
  }
}

std::string RowFields::Get(std::string_view name) const {
  std::size_t n = std::min(fields_.size(), names_.size());
  for (std::size_t i = 0; i < n; ++i)
    if (names_[i] == name) return StripFieldQuotes(fields_[i]);
  return "";
}

std::string FieldOf(std::string_view row, std::string_view header, std::string_view name,
                    JobReporter* reporter) {
  return RowFields(row, header, reporter).Get(name);
}

std::size_t SplitPictureField(std::string_view field, std::vector<std::string>& out) {
  CollectBetween(field, "|", ";", out);
  if (!out.empty()) return out.size();
  std::string withLead = ";" + std::string(field);
  CollectMatches(withLead, ";", ":", out);
  return out.size();
}

// --- PackageWriter -----------------------------------------------------------------------

PackageWriter::~PackageWriter() { (void)Close(); }

bool PackageWriter::Open(const std::string& path) { return file_.Open(path); }

bool PackageWriter::Write(std::string_view text) {
  if (!file_.open()) return false;
  bool ok = file_.Write(GbkToUtf16(text, Utf16End::kNoTerminator));
  return file_.Flush() && ok;
}

bool PackageWriter::WriteHeader() {
  if (!file_.open()) return false;
  bool ok = file_.Write("\xFF\xFE");
  return Write(HeaderTemplate()) && ok;
}

bool PackageWriter::AppendRow(std::string_view row, std::string_view separator) {
  std::string text;
  text.reserve(separator.size() + row.size());
  text.append(separator).append(row);
  return Write(text);
}

bool PackageWriter::Close() { return file_.Close(); }

}  // namespace cenlu

namespace cenlu {
extern const unsigned char kMarkerPictureData[];
extern const std::size_t kMarkerPictureDataSize;

const std::string& MarkerPicture() {
  static const std::string bytes(reinterpret_cast<const char*>(kMarkerPictureData),
                                 kMarkerPictureDataSize);
  return bytes;
}
}  // namespace cenlu
