#include "media/vips_startup.h"

#include <vips/vips8>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <mutex>

namespace cenlu {
namespace {

void DropVipsWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// A decoded picture takes megabytes, and every row decodes, slices and encodes several. glibc
// gives blocks of that size back to the kernel on every free, so each picture would fault
// its buffers in afresh, and with rows on several cores every give-back interrupts the other
// cores too. Kept in the heap, they are reused from one picture to the next.
void KeepPictureBuffers() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // glibc's upper bound for this setting
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

bool StartVips() {
  KeepPictureBuffers();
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
