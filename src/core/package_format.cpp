#include "core/package_format.h"

#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace cenlu {

const char* const kEnglishColumns[kColumnCount] = {"title",
                                                   "cid",
                                                   "seller_cids",
                                                   "stuff_status",
                                                   "location_state",
                                                   "location_city",
                                                   "item_type",
                                                   "price",
                                                   "auction_increment",
                                                   "num",
                                                   "valid_thru",
                                                   "freight_payer",
                                                   "post_fee",
                                                   "ems_fee",
                                                   "express_fee",
                                                   "has_invoice",
                                                   "has_warranty",
                                                   "approve_status",
                                                   "has_showcase",
                                                   "list_time",
                                                   "description",
                                                   "cateProps",
                                                   "postage_id",
                                                   "has_discount",
                                                   "modified",
                                                   "upload_fail_msg",
                                                   "picture_status",
                                                   "auction_point",
                                                   "picture",
                                                   "video",
                                                   "skuProps",
                                                   "inputPids",
                                                   "inputValues",
                                                   "outer_id",
                                                   "propAlias",
                                                   "auto_fill",
                                                   "num_id",
                                                   "local_cid",
                                                   "navigation_type",
                                                   "user_name",
                                                   "syncStatus",
                                                   "is_lighting_consigment",
                                                   "is_xinpin",
                                                   "foodparame",
                                                   "features",
                                                   "buyareatype",
                                                   "global_stock_type",
                                                   "global_stock_country",
                                                   "sub_stock_type",
                                                   "item_size",
                                                   "item_weight",
                                                   "sell_promise",
                                                   "custom_design_flag",
                                                   "wireless_desc",
                                                   "barcode",
                                                   "sku_barcode",
                                                   "newprepay",
                                                   "subtitle",
                                                   "cpv_memo",
                                                   "input_custom_cpv",
                                                   "qualification",
                                                   "add_qualification",
                                                   "o2o_bind_service"};

const char* const kChineseColumns[kColumnCount] = {
    "宝贝名称",     "宝贝类目",     "店铺类目",
    "新旧程度",     "省",           "城市",
    "出售方式",     "宝贝价格",     "加价幅度",
    "宝贝数量",     "有效期",       "运费承担",
    "平邮",         "EMS",          "快递",
    "发票",         "保修",         "放入仓库",
    "橱窗推荐",     "开始时间",     "宝贝描述",
    "宝贝属性",     "邮费模版ID",   "会员打折",
    "修改时间",     "上传状态",     "图片状态",
    "返点比例",     "新图片",       "视频",
    "销售属性组合", "用户输入ID串", "用户输入名-值对",
    "商家编码",     "销售属性别名", "代充类型",
    "数字ID",       "本地ID",       "宝贝分类",
    "用户名称",     "宝贝状态",     "闪电发货",
    "新品",         "食品专项",     "尺码库",
    "采购地",       "库存类型",     "国家地区",
    "库存计数",     "物流体积",     "物流重量",
    "退换货承诺",   "定制工具",     "无线详情",
    "商品条形码",   "sku 条形码",   "7天退货",
    "宝贝卖点",     "属性值备注",   "自定义属性值",
    "商品资质",     "增加商品资质", "关联线下服务"};

const std::string& HeaderTemplate() {
  static const std::string header = [] {
    std::string h = "version 1.00\n";
    for (int i = 0; i < kColumnCount; ++i) h += (i ? "\t" : "") + std::string(kEnglishColumns[i]);
    h += "\n";
    for (int i = 0; i < kColumnCount; ++i) h += (i ? "\t" : "") + std::string(kChineseColumns[i]);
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

std::string ReadPackageText(std::string_view bytes, std::string* header) {
  if (header) header->clear();
  std::string text = Utf16ToGbk(bytes);
  if (FindText(text, "宝贝名称", 1, true) < 0) {
    text = Utf8ToGbk(bytes);
    if (FindText(text, "宝贝名称", 1, true) < 0) text.assign(bytes);
  }
  if (FindText(text, "宝贝类目", 1, true) < 0) return "";
  return NormalisePackageText(std::move(text), header);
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
    WriteFileBytes(DiagnosticFile(), row);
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

PackageWriter::~PackageWriter() { Close(); }

bool PackageWriter::Open(const std::string& path) {
  Close();
  int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Held exclusively for the whole run; truncation waits until the lock is ours so that a
  // package another run is still writing is never cut.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    return false;
  }
  return true;
}

bool PackageWriter::Write(std::string_view text) {
  if (!file_) return false;
  std::string bytes = GbkToUtf16(text, false);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  return std::fflush(file_) == 0 && ok;
}

bool PackageWriter::WriteHeader() {
  if (!file_) return false;
  bool ok = std::fwrite("\xFF\xFE", 1, 2, file_) == 2;
  return Write(HeaderTemplate()) && ok;
}

bool PackageWriter::AppendRow(std::string_view row, std::string_view separator) {
  std::string text;
  text.reserve(separator.size() + row.size());
  text.append(separator).append(row);
  return Write(text);
}

void PackageWriter::Close() {
  if (file_) {
    std::fclose(file_);  // also releases the lock
    file_ = nullptr;
  }
}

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
