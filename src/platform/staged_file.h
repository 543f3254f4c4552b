#pragma once
// A result file (a package, a run report) written under a new temporary name beside its
// final path and given that name when it is closed: an earlier result is never cut or
// replaced, and a run that is killed leaves only the temporary file, which nobody takes for
// a result.

#include <cstdio>
#include <string>
#include <string_view>

namespace cenlu {

class StagedFile {
 public:
  StagedFile() = default;
  // Closes (and names) the file if it is still open.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates a new temporary file beside `path` (never an existing one).
  [[nodiscard]] bool Open(const std::string& path);
  // Appends the bytes; false when they did not all reach the file.
  [[nodiscard]] bool Write(std::string_view bytes);
  // Hands what was written to the disk now (a stopped run leaves a readable file).
  [[nodiscard]] bool Flush();
  // Closes the file and renames it to its final name unless something is there already.
  // True when the file stands under its final name.
  [[nodiscard]] bool Close();
  // Closes the file and removes it: nothing is left under either name.
  void Discard();

  bool open() const { return !temporary_.empty(); }
  // The temporary file's path while the file is being written.
  const std::string& temporaryPath() const { return temporary_; }
  const std::string& finalPath() const { return final_; }

 private:
  std::FILE* file_ = nullptr;
  std::string final_;
  std::string temporary_;
};

}  // namespace cenlu
