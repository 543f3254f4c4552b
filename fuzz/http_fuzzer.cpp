// What a web server sends back and what a browser saved: response header blocks with their
// Location and Set-Cookie lines, cookie texts, addresses, charsets and the Netscape cookie
// file reader.
#include "fuzz_support.h"
#include "net/cookie_jar.h"
#include "net/http_client.h"

#include <cstdio>

using namespace cenlu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  CookieJar::UseStoreFile(fuzz::ScratchFolder() + "/store.txt");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 2);
  std::string name = in.ConsumeRandomLengthString(16);
  std::string text = in.ConsumeRemainingBytesAsString();

  if (mode == 0) {
    HttpRequest request;
    request.rawHeaders = text;
    ScanResponseHeaders(request);
    std::string old = "a=1; b=2";
    std::string received = request.receivedCookies;
    CookieJar::mergeCookies(old, received);
    CookieJar::cookieValue(text, name);
    CookieJar::cookieValue(text, name, true);
    headerName(text);
    headerValue(text);
  } else if (mode == 1) {
    hostOf(text);
    hostOf(text, true, true);
    portOf(text);
    pathOf(text);
    convertCharset(text, name.empty() ? "UTF-8" : name, "GBK");
    convertCharset(text, "GBK", "UTF-8");
  } else {
    std::string path = fuzz::ScratchFolder() + "/cookies.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    CookieJar::ClearStore();
    (void)CookieJar::ImportCookieFile(path);  // any count, or none: the store is read below
    CookieJar::StoredCookies();
    CookieJar::readBrowserCookies("taobao.com");
  }
  return 0;
}
