#pragma once
// File and folder operations. Every path is byte text (GB18030) and is converted to the
// operating system's encoding here, at the edge.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

// The native path separator ("\" on Windows, "/" elsewhere).
inline constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

// Byte text -> the encoding libraries take file names in: UTF-8 (the file names of this
// system here; glib's and libcurl's file names on Windows).
std::string NativePath(std::string_view path);

// fopen with a byte-text path ("rb", "wb", "ab", ...). On Windows the path goes to the wide
// file API, so Chinese names and paths longer than 260 characters work.
[[nodiscard]] std::FILE* OpenFile(std::string_view path, const char* mode);
// Creates a new file for writing, refused (nullptr) when anything exists at the path: an
// earlier result is never truncated. On Windows other writers stay out until it is closed.
[[nodiscard]] std::FILE* CreateNewFile(std::string_view path);
// Renames `from` to `to` only when nothing exists at `to`; false otherwise.
[[nodiscard]] bool RenameNoReplace(std::string_view from, std::string_view to);
// Replaces the file's bytes all at once: written beside it under a temporary name, flushed
// to the disk and renamed over it, so a crash leaves the old file or the new one, whole. A
// new file gets `privateToUser` permissions when asked. False, with the old file untouched,
// when any step fails.
[[nodiscard]] bool ReplaceFileBytes(std::string_view path, std::string_view bytes,
                                    bool privateToUser = false);
// A path beside `path` (its name with a unique ".….tmp" added) that nothing else uses.
std::string NewTemporaryPath(std::string_view path);
// Tests only: called between writing the temporary file and renaming it over the old one,
// to show what a crash at that moment leaves.
extern void (*gBeforeReplaceRenameForTests)();
// True when a new file can be created in `folder`: a trial file is created and removed.
[[nodiscard]] bool CanCreateFileIn(std::string_view folder);
// Creates the folder itself (its parent must exist); false when anything exists there.
[[nodiscard]] bool CreateNewFolder(std::string_view path);
// Creates the file with `initial` bytes, readable by its owner only; an existing file keeps
// its bytes and is made owner-only. False when it cannot be created.
[[nodiscard]] bool EnsurePrivateFile(std::string_view path, std::string_view initial);
// Makes an existing file readable and writable by the current user only: mode 0600, or on
// Windows an access list of the user alone that inherits nothing from the folder.
[[nodiscard]] bool MakePrivateToUser(std::string_view path);
// True when someone besides the current user (and the system's own administrators) may
// read the file: group or other read bits, or on Windows an access list entry that lets
// another account or group (Everyone, Users ...) read it.
[[nodiscard]] bool ReadableByOthers(std::string_view path);

// What tells that a file was rewritten by someone else.
struct FileStamp {
  bool exists = false;
  std::uint64_t identity = 0;  // device and inode where the system has them
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
[[nodiscard]] FileStamp StampOf(std::string_view path);

[[nodiscard]] bool ReadFileBytes(std::string_view path, std::string& out);
// Creates or truncates; false when the file cannot be written completely.
[[nodiscard]] bool WriteFileBytes(std::string_view path, std::string_view bytes);
[[nodiscard]] bool FileExists(std::string_view path);    // a regular file
[[nodiscard]] bool FolderExists(std::string_view path);  // a directory
// Size in bytes, or -1 when the file does not exist.
[[nodiscard]] std::int64_t FileSize(std::string_view path);
[[nodiscard]] bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite = true);
[[nodiscard]] bool MoveFileTo(std::string_view from, std::string_view to);
[[nodiscard]] bool DeleteFileAt(std::string_view path);

// A name from outside (an address, a page, a package, a link) as one file name that stays in
// the folder it is joined to, the same on every system: "/", "\\" and ":" (drive letters,
// alternate data streams) become "-", control characters and bytes that start no character
// go, trailing dots and spaces go
// (Windows drops them and would open another file), a Windows device name (CON, NUL, COM1,
// LPT1 ... with or without extension) gets "_" in front, and a name left empty or of dots
// only becomes "_". Every other name comes back unchanged.
std::string SafeFileName(std::string_view name);
// True when `path`, resolved (".." and links, "/" and "\\" on Windows), names an entry
// directly inside the resolved `folder`. Checked before a name from outside is written or
// moved to.
[[nodiscard]] bool IsDirectlyInside(std::string_view folder, std::string_view path);

// True for a path that names a place on another machine: a UNC path ("\\\\server\\share",
// "//server/share", "\\\\?\\UNC\\..."), a device path, or on Windows a drive mapped to a network
// share. Such a path is never opened or tested: on Windows merely testing it sends the
// user's credentials to that server.
[[nodiscard]] bool IsNetworkPath(std::string_view path);

// The part after the last separator, with or without its extension.
std::string FileNameOf(std::string_view path, bool keepExtension = true);
// The extension including the dot, or "" when there is none.
std::string PathExtensionOf(std::string_view path);
// Appends every entry of `folder` whose name matches the wildcard `pattern` ("*", "?"),
// full paths or bare names, and returns the list's size. A missing folder adds nothing.
std::size_t ListFolder(std::string_view folder, std::string_view pattern,
                       std::vector<std::string>& out, bool fullPaths);
// Creates the folder and every missing parent. 1 created, 0 existed, -1 empty path.
int CreateFolderPath(std::string_view path);

}  // namespace cenlu
