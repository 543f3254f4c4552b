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
  // Interactive when stdin and stderr are terminals.
  explicit TerminalVerifier(std::string cookiesFile);

  bool Verify(const std::string& url) override;

 private:
  void Say(const std::string& text);
  bool ReadLine(std::string& line);

  std::string cookiesFile_;
  bool interactive_;
  std::FILE* input_;
  std::FILE* output_;
};

}  // namespace cenlu
