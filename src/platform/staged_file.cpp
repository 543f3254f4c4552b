#include "platform/staged_file.h"

#include "platform/files.h"

namespace cenlu {

StagedFile::~StagedFile() { (void)Close(); }

bool StagedFile::Open(const std::string& path) {
  (void)Close();
  // A fresh file that nobody else has: an existing result is never cut.
  for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
    temporary_ = NewTemporaryPath(path);
    file_ = CreateNewFile(temporary_);
  }
  if (!file_) {
    temporary_.clear();
    return false;
  }
  final_ = path;
  return true;
}

bool StagedFile::Write(std::string_view bytes) {
  if (!file_) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool StagedFile::Flush() { return file_ && std::fflush(file_) == 0; }

bool StagedFile::Close() {
  if (temporary_.empty()) return false;
  bool ok = true;
  if (file_) {
    ok = std::fclose(file_) == 0;
    file_ = nullptr;
  }
  ok = RenameNoReplace(temporary_, final_) && ok;
  temporary_.clear();
  return ok;
}

void StagedFile::Discard() {
  if (temporary_.empty()) return;
  if (file_) {
    (void)std::fclose(file_);  // the file goes: what it held does not matter
    file_ = nullptr;
  }
  (void)DeleteFileAt(temporary_);  // a leftover temporary file is never taken for a result
  temporary_.clear();
}

}  // namespace cenlu
