/*
 * Asks the person at the terminal to pass a verification in a browser, then loads the cookies they
 * saved. Verify checks the address before showing it, gives up at once when nobody can answer, and
 * otherwise repeats prompt, ReadLine and import until a file is read or the attempts run out. The
 * constructors settle which stream the answers come from.
 */
#include "copy/terminal_verifier.h"

#include "copy/marketplace.h"
#include "net/cookie_jar.h"
#include "platform/console.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

namespace cenlu {

namespace {
constexpr int kMaxFileAttempts = 3;
}

TerminalVerifier::TerminalVerifier(std::string cookiesFile, bool interactive, std::FILE* input,
                                   std::FILE* output)
    : cookiesFile_(std::move(cookiesFile)),
      interactive_(interactive),
      input_(input),
      output_(output) {}

TerminalVerifier::TerminalVerifier(std::string cookiesFile)
    : TerminalVerifier(std::move(cookiesFile), false) {
  // The prompts go to stderr, so without a terminal there the question would not be seen and the
  // verifier stays non-interactive.
  if (!IsTerminal(stderr)) return;
  if (IsTerminal(stdin)) {
    interactive_ = true;
    return;
  }
  ownedInput_ = OpenTerminalInput();
  if (ownedInput_) {
    input_ = ownedInput_;
    interactive_ = true;
  }
}

TerminalVerifier::~TerminalVerifier() {
  // Only the stream opened by the constructor is closed; one handed in stays the caller's.
  if (ownedInput_) std::fclose(ownedInput_);
}

void TerminalVerifier::Say(const std::string& text) { WriteText(output_, text + "\n"); }

bool TerminalVerifier::ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(input_)) != EOF) {
    if (c == '\n') return true;
    // Bytes past 4096 are still read but dropped, so the tail of an overlong line is not taken for
    // the next answer.
    if (line.size() < 4096) line.push_back(static_cast<char>(c));
  }
  // An empty line returned true above, so false means the input ended with nothing typed; a last
  // line without LF still counts.
  return !line.empty();
}

bool TerminalVerifier::Verify(const std::string& url) {
  if (!IsVerificationAddress(url)) {
    Say(RefusedVerificationMessage(url));
    return false;
  }
  if (!interactive_) {
    Say("亲，淘宝要求验证才能继续读取店铺的宝贝，现在没有终端可以完成验证。"
        "请在浏览器中打开下面的地址通过验证，把淘宝的 cookies 保存为 Netscape 格式的文件，"
        "再用 --cookies 文件 重新运行：");
    Say(url);
    return false;
  }
  Say("亲，淘宝要求验证：请在浏览器中打开下面的地址，完成验证（登录或输入验证码）：");
  Say(url);
  for (int attempt = 1; attempt <= kMaxFileAttempts; ++attempt) {
    if (cookiesFile_.empty())
      Say("通过以后把浏览器里淘宝的 cookies 保存为 Netscape 格式的文件，"
          "输入文件路径后按回车继续（直接回车放弃）：");
    else
      Say("通过以后把浏览器里淘宝的 cookies 保存为 Netscape 格式的文件 " + cookiesFile_ +
          "，然后按回车继续：");
    std::string line;
    if (!ReadLine(line)) {
      Say("亲，没有收到回车，验证已放弃。");
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string path = cookiesFile_;
    if (path.empty()) {
      // The typed line matters only when no file was given beforehand; otherwise Enter is just the
      // signal to go on. Valid UTF-8 is converted to GBK, other bytes are kept as typed.
      path = std::string(Trim(IsValidUtf8(line) ? Utf8ToGbk(line) : line, kTypedBlanks));
      if (path.empty()) {
        Say("亲，验证已放弃。");
        return false;
      }
    }
    // A negative result uses up one attempt and asks again; 0 cookies still counts as success.
    const int added = CookieJar::ImportCookieFile(path);
    if (added >= 0) {
      Say("已读入 " + std::to_string(added) + " 个 cookies，继续读取店铺宝贝。");
      return true;
    }
    Say("亲，cookies 文件读不出来：" + path);
  }
  Say("亲，cookies 文件一直读不出来，验证已放弃。");
  return false;
}

}  // namespace cenlu
