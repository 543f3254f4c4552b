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
std::FILE* OpenFile(std::string_view path, const char* mode);
// Opens for writing and holds the file exclusively until it is closed: a second writer is
// refused (nullptr), and the file is truncated only once it is ours.
std::FILE* OpenExclusiveForWriting(std::string_view path);
// Creates the file with `initial` bytes, readable by its owner only; an existing file keeps
// its bytes and is made owner-only. False when it cannot be created.
bool EnsurePrivateFile(std::string_view path, std::string_view initial);

// What tells that a file was rewritten by someone else.
struct FileStamp {
  bool exists = false;
  std::uint64_t identity = 0;  // device and inode where the system has them
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(std::string_view path);

bool ReadFileBytes(std::string_view path, std::string& out);
// Creates or truncates; false when the file cannot be written completely.
bool WriteFileBytes(std::string_view path, std::string_view bytes);
bool FileExists(std::string_view path);    // a regular file
bool FolderExists(std::string_view path);  // a directory
// Size in bytes, or -1 when the file does not exist.
std::int64_t FileSize(std::string_view path);
bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite = true);
bool MoveFileTo(std::string_view from, std::string_view to);
bool DeleteFileAt(std::string_view path);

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
