#include "platform/files.h"

#include "text/encoding.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace cenlu {
namespace fs = std::filesystem;

std::string NativePath(std::string_view path) {
#ifdef _WIN32
  return std::string(path);
#else
  // File names on this system are UTF-8; byte text becomes UTF-8 here and nowhere else.
  return GbkToUtf8(path);
#endif
}

bool ReadFileBytes(std::string_view path, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return false;
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFileBytes(std::string_view path, std::string_view bytes) {
  std::FILE* f = std::fopen(NativePath(path).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool FileExists(std::string_view path) {
  struct stat st {};
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view path) {
  struct stat st {};
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t FileSize(std::string_view path) {
  struct stat st {};
  if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite) {
  std::error_code ec;
  auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  return fs::copy_file(NativePath(from), NativePath(to), options, ec) && !ec;
}

bool MoveFileTo(std::string_view from, std::string_view to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool DeleteFileAt(std::string_view path) { return ::unlink(NativePath(path).c_str()) == 0; }

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Last separator position that starts a character (a "\" can be the second byte of a GBK
// character, and must not cut it).
static long LastSeparator(std::string_view path) {
  long last = -1;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    if (path[i] == kPathSeparator || (kPathSeparator == '\\' && path[i] == '/')) last = long(i);
  }
  return last;
}

std::string FileNameOf(std::string_view path, bool keepExtension) {
  long sep = LastSeparator(path);
  std::string name(path.substr(sep + 1));
  if (!keepExtension) {
    std::string ext = PathExtensionOf(name);
    name.resize(name.size() - ext.size());
  }
  return name;
}

std::string PathExtensionOf(std::string_view path) {
  std::string_view name = path.substr(LastSeparator(path) + 1);
  long dot = -1;
  for (std::size_t i = 0; i < name.size(); i += CharLength(name, i))
    if (name[i] == '.') dot = long(i);
  if (dot < 0) return "";
  return std::string(name.substr(dot));
}

std::size_t ListFolder(std::string_view folder, std::string_view pattern,
                       std::vector<std::string>& out, bool fullPaths) {
  std::string base = WithTrailingBackslash(folder);
  DIR* dir = opendir(NativePath(base).c_str());
  if (!dir) return out.size();
  std::string nativePattern = NativePath(pattern);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(nativePattern.c_str(), name.c_str(), 0) != 0) continue;
    std::string text = Utf8ToGbk(name);
    out.push_back(fullPaths ? base + text : text);
  }
  closedir(dir);
  return out.size();
}

int CreateFolderPath(std::string_view path) {
  std::size_t b = 0, e = path.size();
  while (b < e && path[b] == ' ') ++b;
  while (e > b && path[e - 1] == ' ') --e;
  std::string p(path.substr(b, e - b));
  if (p.empty()) return -1;
  if (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  if (FolderExists(p)) return 0;
  std::error_code ec;
  fs::create_directories(NativePath(p), ec);  // a refusal shows up later as missing files
  return 1;
}

}  // namespace cenlu
