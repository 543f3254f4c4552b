// Files and records the program reads at start: cenlu.ini, the settings file of the settings
// window, the release record of the product database and its notices text.
#include "app/notices.h"
#include "app/product_database.h"
#include "app/update_check.h"
#include "fuzz_support.h"
#include "platform/config.h"
#include "platform/ini_file.h"

using namespace cenlu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 2);
  std::string text = in.ConsumeRemainingBytesAsString();

  if (mode == 0) {
    Config config = Config::FromText(text);
    config.Get("network", "connect_to");
    // Every number setting stays in its range, whatever the file holds.
    for (const WholeNumberSetting* setting : kWholeNumberSettings) {
      const int n = config.WholeNumber(*setting);
      if (n < setting->least || n > setting->most) std::abort();
    }
    WholeNumberWarnings(config);
    UpdateSettings::FromConfig(config);
    DatabaseSettings::FromConfig(config);
  } else if (mode == 1) {
    IniEncoding encoding;
    std::string decoded = DecodeIniBytes(text, &encoding);
    std::string folder = IniValue(decoded, "成人数据包处理", "保存文件夹");
    std::string written = WithIniValue(decoded, "成人数据包处理", "保存文件夹", "/tmp/新文件夹");
    // What was written must read back.
    if (IniValue(written, "成人数据包处理", "保存文件夹") != "/tmp/新文件夹") std::abort();
    EncodeIniText(written, encoding);
  } else {
    // The release record as the database returns it: every column a text.
    ResultTable table;
    table.columns = {"version", "sl", "w", "gg"};
    std::vector<std::string> row(4);
    std::size_t cut1 = text.find('\t'), cut2 = text.find('\t', cut1 + 1);
    std::size_t cut3 = text.find('\t', cut2 == std::string::npos ? cut2 : cut2 + 1);
    row[0] = text.substr(0, cut1);
    if (cut1 != std::string::npos) row[1] = text.substr(cut1 + 1, cut2 - cut1 - 1);
    if (cut2 != std::string::npos) row[2] = text.substr(cut2 + 1, cut3 - cut2 - 1);
    if (cut3 != std::string::npos) row[3] = text.substr(cut3 + 1);
    table.rows.push_back(row);
    double version = table.Double(0, "version");
    std::int64_t sl = table.Integer(0, "sl");
    IsNewerVersion(version);
    VersionText(version);
    NewVersionPath("/tmp", version);
    UserCountText(sl);
    UpdateLogText(table.Text(0, "w"));
    SplitAnnouncements(table.Text(0, "gg"));
  }
  return 0;
}
