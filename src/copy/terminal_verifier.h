#pragma once
// The command line's side of the marketplace's verification: the person passes the page in a
// browser of their own, saves its cookies as a Netscape cookie file, and the file is read into
// the shared cookie store.

#include "copy/link_collection.h"

#include <cstdio>
#include <string>

namespace cenlu {

class TerminalVerifier : public Verifier {
 public:
  // `cookiesFile` is the --cookies file ("" asks for a path); `input` and `output` are the
  // terminal (stdin/stderr by default); `interactive` false means nobody can answer.
  TerminalVerifier(std::string cookiesFile, bool interactive, std::FILE* input = stdin,
                   std::FILE* output = stderr);
  // Reads the answer from stdin when it is a terminal, else from the controlling terminal
  // (the links may come through stdin); without either nobody can answer.
  explicit TerminalVerifier(std::string cookiesFile);
  ~TerminalVerifier() override;
  TerminalVerifier(const TerminalVerifier&) = delete;
  TerminalVerifier& operator=(const TerminalVerifier&) = delete;

  bool Verify(const std::string& url) override;

 private:
  void Say(const std::string& text);
  bool ReadLine(std::string& line);

  std::string cookiesFile_;
  bool interactive_;
  std::FILE* input_;
  std::FILE* output_;
  std::FILE* ownedInput_ = nullptr;
};

}  // namespace cenlu
