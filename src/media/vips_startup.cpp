#include "media/vips_startup.h"

#include <vips/vips8>

#include <mutex>

namespace cenlu {
namespace {

void DropVipsWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool StartVips() {
  if (VIPS_INIT("cenlu") != 0) return false;
  // Pictures come from marketplace pages and sellers' folders: decode only the formats a
  // description picture can have, never the document, raw or ImageMagick loaders.
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* allowed : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",
                              "VipsForeignLoadTiff", "VipsForeignLoadWebp"}) {
    vips_operation_block_set(allowed, FALSE);
  }
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_cache_set_max_files(0);
  // A truncated download is still measured and sliced; the decoder's complaint is no news.
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, DropVipsWarning, nullptr);
  return true;
}

}  // namespace

bool EnsureVipsStarted() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] { started = StartVips(); });
  return started;
}

}  // namespace cenlu
