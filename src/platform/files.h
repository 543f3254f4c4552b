#pragma once
// File and folder operations. Every path is byte text (GB18030) and is converted to the
// operating system's encoding here, at the edge.

#include <cstdint>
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

std::string NativePath(std::string_view path);  // byte text -> OS encoding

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
