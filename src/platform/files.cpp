#include "platform/files.h"

#include "platform/wide_text.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cenlu {
namespace fs = std::filesystem;

std::string NativePath(std::string_view path) {
  // Byte text becomes UTF-8 here and nowhere else.
  return GbkToUtf8(path);
}

#ifdef _WIN32
namespace platform_internal {

std::wstring WideText(std::string_view text) {
  // The UTF-16 text comes back as raw bytes, two per unit, so 4 bytes give 2 wide characters;
  // memcpy avoids reading them through a pointer of another type.
  std::string units = GbkToUtf16(text, Utf16End::kNoTerminator);
  std::wstring wide(units.size() / 2, L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), units.data(), 2 * wide.size());
  return wide;
}

std::string TextOfWide(const wchar_t* wide, std::size_t length) {
  return Utf16ToGbk(std::string_view(reinterpret_cast<const char*>(wide), 2 * length));
}

}  // namespace platform_internal

namespace {

using platform_internal::TextOfWide;
using platform_internal::WideText;

// The wide path the file API takes. Long paths get the "\\?\" form, which lifts the limit of
// 260 characters (it wants a full path with backslashes only).
std::wstring WidePath(std::string_view path) {
  std::wstring wide = WideText(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // A path that already has the prefix must not get it twice. The threshold lies below 260 because
  // creating a folder has a lower limit of its own, 248 characters.
  if (wide.size() < 200 || wide.rfind(LR"(\\?\)", 0) == 0) return wide;
  // The first call returns the size including the terminator, the second the length without it;
  // the resize after it cuts the terminator off.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(n);
  // A share needs its own form: "\\server\share" loses its two backslashes and becomes
  // "\\?\UNC\server\share".
  if (full.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

bool Attributes(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

std::FILE* OpenFile(std::string_view path, const char* mode) {
  // Mode strings are plain ASCII, so widening them character by character is enough.
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(WidePath(path).c_str(), wideMode.c_str());
}

std::FILE* CreateNewFile(std::string_view path) {
  // Sharing only reads keeps a second writer out while this run holds the package.
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // Ownership moves step by step: the descriptor takes over the handle, then the FILE takes over
  // the descriptor. Each failure path therefore closes only the current owner; closing the handle
  // as well after _close would close it twice.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (!file) _close(fd);
  return file;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  // Without MOVEFILE_REPLACE_EXISTING the call fails when `to` exists, and without
  // MOVEFILE_COPY_ALLOWED it fails across volumes instead of copying.
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool CreateNewFolder(std::string_view path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

namespace {
// fflush hands the C buffer to the system and FlushFileBuffers sends it on to the disk. Each call
// stands to the left of "&&", so it runs even after an earlier failure and the file is closed in
// every case.
bool FlushAndClose(std::FILE* f) {
  bool ok = std::fflush(f) == 0;
  ok = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) && ok;
  return std::fclose(f) == 0 && ok;
}
bool RenameOver(std::string_view from, std::string_view to) {
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
}  // namespace

namespace {

// The current user's SID, copied out of the process token.
std::vector<unsigned char> CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This call has no buffer and is expected to fail; it only fills in the size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::vector<unsigned char> sid;
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID pointer leads into `buffer`, which ends with this function, so the bytes themselves
    // are copied.
    sid.assign(static_cast<unsigned char*>(user),
               static_cast<unsigned char*>(user) + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

bool MakePrivateToUser(std::string_view path) {
  std::vector<unsigned char> sid = CurrentUserSid();
  if (sid.empty()) return false;
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
  PACL acl = nullptr;
  // With no old list to merge into, the new access list holds exactly this one entry.
  if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return false;
  std::wstring wide = WidePath(path);
  // Protected: the folder's entries (Users, Everyone ...) are not inherited.
  DWORD result = SetNamedSecurityInfoW(
      wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  return result == ERROR_SUCCESS;
}

bool ReadableByOthers(std::string_view path) {
  std::wstring wide = WidePath(path);
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool others = acl == nullptr;  // no access list at all: everyone may read
  std::vector<unsigned char> user = CurrentUserSid();
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount && !others; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    // Only plain allow entries are looked at; deny entries are not weighed against them.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const ACCESS_MASK reads = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
    if ((allowed->Mask & reads) == 0) continue;
    PSID sid = &allowed->SidStart;
    // When the user's SID could not be found, the user's own entry counts as somebody else's, so
    // the answer leans towards true.
    if (!user.empty() && EqualSid(sid, user.data())) continue;
    // The system and the administrators can read every file anyway, as root can.
    if (IsWellKnownSid(sid, WinLocalSystemSid) ||
        IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinCreatorOwnerSid))
      continue;
    others = true;
  }
  // `acl` points into the descriptor, so freeing the descriptor releases both.
  LocalFree(descriptor);
  return others;
}

bool EnsurePrivateFile(std::string_view path, std::string_view initial) {
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A file that is already there keeps its content and only has its access list replaced; any
    // other error means failure.
    return GetLastError() == ERROR_FILE_EXISTS && MakePrivateToUser(path);
  }
  DWORD written = 0;
  bool ok = WriteFile(h, initial.data(), DWORD(initial.size()), &written, nullptr) &&
            written == initial.size();
  CloseHandle(h);
  return MakePrivateToUser(path) && ok;
}

FileStamp StampOf(std::string_view path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, data)) return stamp;
  stamp.exists = true;
  stamp.size = (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  std::int64_t ticks = (std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
  stamp.modifiedNs = ticks * 100;
  return stamp;
}

bool ReadFileBytes(std::string_view path, std::string& out) {
  out.clear();
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Folders are refused before the open, and their attributes also supply the size used below.
  if (!Attributes(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return false;
  std::uint64_t size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // The size is only a hint that saves reallocations. The loop reads to the end of the file, so a
  // file that has grown since is still read whole.
  if (size > 0) out.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart. After an error `out`
  // may hold the part read so far.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool FileExists(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t FileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // -1 marks a missing path or a folder, so that 0 can mean an empty file.
  if (!Attributes(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite) {
  // The last argument of CopyFileW means "fail if it exists", the opposite of `overwrite`.
  return CopyFileW(WidePath(from).c_str(), WidePath(to).c_str(), overwrite ? FALSE : TRUE) != 0;
}

bool MoveFileTo(std::string_view from, std::string_view to) {
  // MOVEFILE_COPY_ALLOWED lets the move cross volumes, where Windows copies the file and deletes
  // the source.
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool DeleteFileAt(std::string_view path) { return DeleteFileW(WidePath(path).c_str()) != 0; }

#else

std::FILE* OpenFile(std::string_view path, const char* mode) {
  return std::fopen(NativePath(path).c_str(), mode);
}

std::FILE* CreateNewFile(std::string_view path) {
  // O_EXCL makes the existence check and the creation one step, and refuses a symbolic link at
  // that name too. O_CLOEXEC keeps the descriptor out of programs started later.
  int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w+b");
  if (!file) ::close(fd);
  return file;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  const std::string a = NativePath(from), b = NativePath(to);
  // The kernel checks for `to` and renames in one step, so no file can appear in between and be
  // overwritten, as it could with a separate existence check.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL comes from a file system without the flag, ENOSYS from a kernel without the call. Other
  // errors, such as EEXIST when `to` is there, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link is refused just as well when `to` exists.
  if (::link(a.c_str(), b.c_str()) != 0) return false;
  ::unlink(a.c_str());
  return true;
}

bool CreateNewFolder(std::string_view path) { return ::mkdir(NativePath(path).c_str(), 0755) == 0; }

namespace {
bool FlushAndClose(std::FILE* f) {
  bool ok = std::fflush(f) == 0;
  // Syncing before ReplaceFileBytes renames means the target's name is not moved to a file whose
  // data has yet to reach the disk.
  ok = ::fsync(fileno(f)) == 0 && ok;
  return std::fclose(f) == 0 && ok;
}
bool RenameOver(std::string_view from, std::string_view to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}
}  // namespace

bool MakePrivateToUser(std::string_view path) {
  return ::chmod(NativePath(path).c_str(), 0600) == 0;
}

bool ReadableByOthers(std::string_view path) {
  struct stat st {};
  // A file that cannot be examined, a missing one included, counts as not readable by others.
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool EnsurePrivateFile(std::string_view path, std::string_view initial) {
  std::string native = NativePath(path);
  // The mode is given at creation, so the file does not exist even briefly with wider rights; the
  // process umask can only take bits away.
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    bool ok = ::write(fd, initial.data(), initial.size()) == ssize_t(initial.size());
    ::close(fd);
    return ok;
  }
  // Reached whenever the file could not be created, normally because it exists. Its content stays
  // and its mode is tightened; if there is no file at all, chmod fails and so does the call.
  return ::chmod(native.c_str(), 0600) == 0;
}

FileStamp StampOf(std::string_view path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  // Device and inode tell a replaced file from the old one: a file renamed over the path brings
  // its own inode, even when size and time are equal.
  stamp.identity = (std::uint64_t(st.st_dev) << 40) ^ std::uint64_t(st.st_ino);
  stamp.size = st.st_size;
  stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

bool ReadFileBytes(std::string_view path, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return false;
  struct stat st {};
  // Opening a folder for reading can succeed here and only the reads fail, so folders are turned
  // away explicitly.
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  // `st` starts zeroed, so a failed fstat merely skips the reservation. A size of 0 does not stop
  // the loop below, which matters for special files that report no size but have content.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

#endif

bool WriteFileBytes(std::string_view path, std::string_view bytes) {
  // "wb" empties an existing file at once, so a failed write leaves it cut short; ReplaceFileBytes
  // is the way that keeps the old content on failure.
  std::FILE* f = OpenFile(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may be written only at the close, so a full disk can show up here first.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

// A name beside `path` that no other writer picks: process, time and a counter.
std::string NewTemporaryPath(std::string_view path) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
  char suffix[64];
  // Process 0x1234 on its first call might get ".1234-a1b2c3-0.tmp": the time is cut to its low 24
  // bits, and the counter separates calls that fall on the same tick. Even the longest numbers
  // take under 40 of the 64 characters.
  std::snprintf(suffix, sizeof suffix, ".%lx-%llx-%x.tmp", pid,
                static_cast<unsigned long long>(now) & 0xFFFFFFull, counter++);
  return std::string(path) + suffix;
}

bool CanCreateFileIn(std::string_view folder) {
  if (folder.empty()) return false;
  std::string trial(folder);
  if (trial.back() != kPathSeparator && trial.back() != '/') trial += kPathSeparator;
  trial = NewTemporaryPath(trial + "cenlu-write-check");
  std::FILE* f = CreateNewFile(trial);
  if (!f) return false;
  std::fclose(f);
  (void)DeleteFileAt(trial);
  return true;
}

void (*gBeforeReplaceRenameForTests)() = nullptr;

// The target is not touched until the final rename, so a failure before it leaves the old file as
// it was. The temporary lies in the same folder because a rename cannot cross file systems.
bool ReplaceFileBytes(std::string_view path, std::string_view bytes, bool privateToUser) {
  const std::string temporary = NewTemporaryPath(path);
  std::FILE* f = CreateNewFile(temporary);
  if (!f) return false;
#ifndef _WIN32
  // The mode is set while the new file is still empty. The mask drops the file-type bits: 0100640
  // becomes 0640.
  struct stat old {};
  if (::stat(NativePath(path).c_str(), &old) == 0)
    ::fchmod(fileno(f), old.st_mode & 07777);  // the file keeps who may read it
  else if (privateToUser)
    ::fchmod(fileno(f), 0600);
#endif
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // FlushAndClose comes first in the expression so that the file is closed after a short write
  // too; the steps below work on the path of a closed file.
  ok = FlushAndClose(f) && ok;
#ifdef _WIN32
  // The new file has the folder's access list; a private one must stay private.
  if (ok && (privateToUser || (FileExists(path) && !ReadableByOthers(path))))
    ok = MakePrivateToUser(temporary);
#endif
  if (ok && gBeforeReplaceRenameForTests) gBeforeReplaceRenameForTests();
  if (ok && RenameOver(temporary, path)) return true;
  // Clean-up only: a temporary left behind has a name no file of the program ever takes.
  (void)DeleteFileAt(temporary);
  return false;
}

#ifndef _WIN32
bool FileExists(std::string_view path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts, while devices and pipes do
  // not.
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
  // With `none`, copy_file reports an error when the target exists, which gives the refusal wanted
  // without `overwrite`.
  auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  return fs::copy_file(NativePath(from), NativePath(to), options, ec) && !ec;
}

bool MoveFileTo(std::string_view from, std::string_view to) {
  // rename replaces an existing file and fails when the two paths lie on different file systems.
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool DeleteFileAt(std::string_view path) { return ::unlink(NativePath(path).c_str()) == 0; }
#endif

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

namespace {

// Windows reserves these names in every folder, whatever extension follows: "nul .txt" is cut to
// "nul ", then to "NUL", and matches.
bool IsDeviceName(std::string_view name) {
  // The part before the first dot, trailing spaces ignored, in any case.
  std::string base(name.substr(0, std::min(name.find('.'), name.size())));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  // Exactly four characters are required, so "COM1" is a device while "COM" and "COM10" are
  // ordinary names.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

std::string SafeFileName(std::string_view name) {
  std::string safe;
  safe.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    // A length of at least 1 keeps the loop moving even if CharLength gives 0.
    const std::size_t length = std::max<std::size_t>(1, CharLength(name, i));
    if (length == 1) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      // A byte that starts no character goes too: kept, it could pair with the next byte
      // and leave that one's 0x5C ("\\") standing alone.
      if (c == '/' || c == '\\' || c == ':')
        safe += '-';
      else if (c >= 0x20 && c < 0x7F)
        safe += char(c);
    } else {
      // The second byte of a GBK character may be 0x5C: it is no separator.
      safe.append(name.substr(i, length));
    }
    i += length;
  }
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  // The order matters: ".." is stripped to nothing and becomes "_", and "con." must lose its dot
  // before the device check can recognise it and make it "_con".
  if (safe.empty()) return "_";
  if (IsDeviceName(safe)) safe.insert(0, "_");
  return safe;
}

bool IsNetworkPath(std::string_view path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    // The type of a drive comes from the local mount table, not from the server.
    const wchar_t root[] = {wchar_t(path[0]), L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
  }
#endif
  return false;
}

#ifdef _WIN32
namespace {
// The full form Windows itself gives the path ("..", "/" and trailing dots resolved), in one
// case.
std::wstring FullWidePath(std::string_view path) {
  std::wstring wide = platform_internal::WideText(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // An empty result stands for failure, and IsDirectlyInside answers false for it.
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(n);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  // One case throughout lets the comparison below be an exact one, as Windows treats names that
  // differ only in case as the same.
  if (!full.empty()) CharLowerBuffW(full.data(), DWORD(full.size()));
  return full;
}
}  // namespace

bool IsDirectlyInside(std::string_view folder, std::string_view path) {
  const std::wstring parent = FullWidePath(folder);
  const std::wstring full = FullWidePath(path);
  if (parent.empty() || full.size() <= parent.size() + 1) return false;
  // The character after the shared beginning must be a separator: "c:\ab\x" begins with "c:\a" but
  // does not lie in it.
  if (full.compare(0, parent.size(), parent) != 0 || full[parent.size()] != L'\\') return false;
  // Nothing but the entry's own name after the folder, and no stream of it.
  const std::wstring rest = full.substr(parent.size() + 1);
  return rest.find_first_of(L"\\:") == std::wstring::npos;
}
#else
bool IsDirectlyInside(std::string_view folder, std::string_view path) {
  std::error_code ec;
  std::string base = NativePath(folder);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // weakly_canonical resolves links and ".." in the part of a path that exists and accepts a rest
  // that does not, so an entry can be checked before it is created.
  const fs::path parent = fs::weakly_canonical(fs::path(base), ec);
  if (ec || parent.empty()) return false;
  const fs::path full = fs::weakly_canonical(fs::path(NativePath(path)), ec);
  // A path that still ends in a separator has no file name and names no entry.
  if (ec || !full.has_filename()) return false;
  // Comparing the resolved parent refuses deeper paths, and also a link in the folder that leads
  // out of it.
  return full.parent_path() == parent;
}
#endif

// Last separator position that starts a character (a "\" can be the second byte of a GBK
// character, and must not cut it).
static long LastSeparator(std::string_view path) {
  // -1 stands for "no separator", so that the callers' `+ 1` starts at 0 and takes the whole path
  // as the name.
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
    // The extension includes its dot and is the end of the name, so cutting its length is enough:
    // "b.tar.gz" gives "b.tar".
    name.resize(name.size() - ext.size());
  }
  return name;
}

std::string PathExtensionOf(std::string_view path) {
  // Only the part after the last separator is searched, so a dot in a folder name does not start
  // an extension.
  std::string_view name = path.substr(LastSeparator(path) + 1);
  long dot = -1;
  for (std::size_t i = 0; i < name.size(); i += CharLength(name, i))
    if (name[i] == '.') dot = long(i);
  if (dot < 0) return "";
  return std::string(name.substr(dot));
}

// The folder CreateFolderPath makes: spaces around the path and one closing separator dropped.
static std::string FolderPathToCreate(std::string_view path) {
  std::string p(Trim(path, kSpaces));
  // The size check keeps a lone "/" from becoming an empty path.
  if (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  return p;
}

#ifdef _WIN32
// "*" and "?" over characters; letters match in either case, as the file system does.
static bool WildcardMatch(std::string_view pattern, std::string_view name) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  // `starP` is the pattern position after the latest "*" and `starN` the place in the name where
  // the text after that star is being tried. On a mismatch the star takes one more character and
  // matching resumes there. With "*.txt" and "a.txt", "." fails against "a", the star swallows
  // "a", and the rest matches. Earlier stars need no retry, since they already took the shortest
  // fit.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    std::size_t nl = std::max<std::size_t>(1, CharLength(name, n));
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t pl = std::max<std::size_t>(1, CharLength(pattern, p));
      // "?" stands for one whole character, so it moves one byte in the pattern but the
      // character's full length in the name. Case is folded only for single bytes; longer
      // characters must be equal byte for byte.
      bool same = pattern[p] == '?' ||
                  (pl == nl && (pl == 1 ? fold(pattern[p]) == fold(name[n])
                                        : pattern.substr(p, pl) == name.substr(n, nl)));
      if (same) {
        p += pattern[p] == '?' ? 1 : pl;
        n += nl;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    starN += std::max<std::size_t>(1, CharLength(name, starN));
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::size_t ListFolder(std::string_view folder, std::string_view pattern,
                       std::vector<std::string>& out, bool fullPaths) {
  std::string base = WithTrailingBackslash(folder);
  WIN32_FIND_DATAW entry;
  // Everything is listed and filtered here, because a pattern given to Windows would be tried on
  // the short 8.3 names as well.
  HANDLE find = FindFirstFileExW(WidePath(base + "*").c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be listed leaves `out` as it was. Entries are appended, so the returned
  // count includes what the caller already had in it.
  if (find == INVALID_HANDLE_VALUE) return out.size();
  do {
    std::wstring wide = entry.cFileName;
    if (wide == L"." || wide == L"..") continue;
    std::string name = TextOfWide(wide.data(), wide.size());
    if (!WildcardMatch(pattern, name)) continue;
    out.push_back(fullPaths ? base + name : name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return out.size();
}

// Returns -1 for an empty path, 0 when the folder is already there and 1 once creation has been
// tried; 1 does not promise that the folder exists.
int CreateFolderPath(std::string_view path) {
  std::string p = FolderPathToCreate(path);
  if (p.empty()) return -1;
  if (FolderExists(p)) return 0;
  // Every parent in turn; a refusal shows up later as missing files. Drive ("d:") and share
  // ("\\server\share") prefixes are not folders to create.
  std::size_t firstFolder = 0;
  if (p.size() >= 2 && p[1] == ':') {
    // Index 3 is the first character after "d:\", so the drive itself is never taken as a folder
    // to make.
    firstFolder = 3;
  } else if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    // Skips the server and the share: in "\\s\h\a" the loop passes the separators at 3 and 5 and
    // stops at 6, making "\\s\h\a" the first prefix tried.
    int separators = 0;
    for (firstFolder = 2; firstFolder < p.size() && separators < 2; ++firstFolder)
      if (IsSeparator(p[firstFolder])) ++separators;
  }
  for (std::size_t i = firstFolder; i <= p.size();
       i += std::max<std::size_t>(1, CharLength(p, i))) {
    // A prefix ends at each separator and at the end of the path: "d:\a\b" gives "d:\a" and then
    // "d:\a\b". Stepping by characters keeps a backslash byte inside a GBK character from
    // splitting a name.
    if (i < p.size() && !IsSeparator(p[i])) continue;
    std::string prefix = p.substr(0, i);
    if (!prefix.empty() && !FolderExists(prefix))
      CreateDirectoryW(WidePath(prefix).c_str(), nullptr);
    if (i == p.size()) break;
  }
  return 1;
}
#else
std::size_t ListFolder(std::string_view folder, std::string_view pattern,
                       std::vector<std::string>& out, bool fullPaths) {
  std::string base = WithTrailingBackslash(folder);
  DIR* dir = opendir(NativePath(base).c_str());
  if (!dir) return out.size();
  std::string nativePattern = NativePath(pattern);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Both sides are in the system's own form here; the name becomes byte text only afterwards.
    // Letters must match in case, and with no flags "*" also matches names that begin with a dot.
    if (fnmatch(nativePattern.c_str(), name.c_str(), 0) != 0) continue;
    std::string text = Utf8ToGbk(name);
    out.push_back(fullPaths ? base + text : text);
  }
  closedir(dir);
  return out.size();
}

int CreateFolderPath(std::string_view path) {
  std::string p = FolderPathToCreate(path);
  if (p.empty()) return -1;
  if (FolderExists(p)) return 0;
  std::error_code ec;
  fs::create_directories(NativePath(p), ec);  // a refusal shows up later as missing files
  return 1;
}
#endif

}  // namespace cenlu
