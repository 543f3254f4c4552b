#include "ui/settings_file.h"

#include "platform/files.h"
#include "platform/ini_file.h"
#include "text/encoding.h"

namespace cenlu {

namespace {

// The section and key names, as byte text (this file is compiled with UTF-8 literals).
const std::string& SectionName() {
  static const std::string name = Utf8ToGbk("成人数据包处理");
  return name;
}
const std::string& KeyName() {
  static const std::string name = Utf8ToGbk("保存文件夹");
  return name;
}

}  // namespace

std::string ReadSavedFolder(const std::string& settingsFile) {
  std::string bytes;
  if (!ReadFileBytes(settingsFile, bytes)) return {};
  return IniValue(DecodeIniBytes(bytes, nullptr), SectionName(), KeyName());
}

bool WriteSavedFolder(const std::string& settingsFile, const std::string& folder) {
  std::string bytes;
  IniEncoding encoding = IniEncoding::kGb18030;
  std::string text;
  if (ReadFileBytes(settingsFile, bytes)) text = DecodeIniBytes(bytes, &encoding);
  text = WithIniValue(text, SectionName(), KeyName(), folder);
  // Replaced whole: a crash while saving leaves the earlier settings readable.
  return ReplaceFileBytes(settingsFile, EncodeIniText(text, encoding));
}

}  // namespace cenlu
