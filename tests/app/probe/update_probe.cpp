// A real program for the update tests under Windows. Like cenlu-gui and cenlu it removes, at
// its start, what an update set aside beside it; then it writes the mark appended to its own
// file ("\ncenlu-mark:" and the text) into "started" beside itself, so a test sees which
// version ran. With --update DATABASE REMOTE_PATH PUBLIC_KEY it is the running program that
// updates itself: the update check against the test servers the environment names (FTP server
// 1), exit code 0 when the new version took its place and was started, 1 otherwise.

#include "app/update_check.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_swap.h"
#include "text/encoding.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace cenlu;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The update thread's listener: what the window would show goes to stdout.
struct PrintingListener : UpdateListener {
  void ShowUpdateLog(const std::string&) override {}
  void ShowUpdatePanel() override {}
  void HideUpdatePanel() override {}
  void StartAnnouncements(std::vector<std::string>) override {}
  void ShowUserCount(const std::string&) override {}
  void ShowMessage(const std::string& title, const std::string& text) override {
    std::printf("%s\n", GbkToUtf8(title + "|" + text).c_str());
  }
};

int Update(const std::string& database, const std::string& remotePath, const std::string& key) {
  UpdateSettings s;
  s.database.host = Env("CENLU_TEST_DB_HOST");
  s.database.port = std::atoi(Env("CENLU_TEST_DB_PORT").c_str());
  s.database.user = Env("CENLU_TEST_DB_USER");
  s.database.password = Env("CENLU_TEST_DB_PASSWORD");
  s.database.database = database;
  s.database.timeoutSeconds = 5;
  s.servers.push_back({Env("CENLU_TEST_FTP_HOST"), std::atoi(Env("CENLU_TEST_FTP1_PORT").c_str()),
                       Env("CENLU_TEST_FTP_USER"), Env("CENLU_TEST_FTP1_PASSWORD")});
  s.remotePath = remotePath;
  s.publicKey = key;
  s.programPath = ExecutablePath();
  PrintingListener listener;
  UpdateChecker checker(s, listener);
  return checker.Run() == UpdateOutcome::kInstalled ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  (void)RemoveSetAsidePrograms();
  const std::string self = ExecutablePath();
  std::string bytes;
  if (!ReadFileBytes(self, bytes)) return 3;
  constexpr std::string_view kMark = "\ncenlu-mark:";
  const std::size_t at = bytes.rfind(kMark);
  const std::string mark = at == std::string::npos ? "" : bytes.substr(at + kMark.size());
  const std::string folder = self.substr(0, self.size() - FileNameOf(self).size());
  if (!ReplaceFileBytes(folder + "started", mark + "\n")) return 3;
  if (argc == 5 && std::string_view(argv[1]) == "--update")
    return Update(argv[2], argv[3], argv[4]);
  return 0;
}
