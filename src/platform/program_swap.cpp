/*
 * Swaps a program file by renames that refuse a taken name. The record of a swap carries the old
 * file's path to the undo, which needs the same two paths again. The clean-up finds old files by
 * name pattern alone, so run before an undo it can delete the file the undo needs.
 */
#include "platform/program_swap.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <string_view>
#include <vector>

namespace cenlu {
namespace {

constexpr std::string_view kSetAsideSuffix = ".old";

std::string FolderOf(const std::string& path) {
  const std::size_t name = FileNameOf(path).size();
  // No folder part: "cenlu" has a name as long as the path, while "/opt/cenlu" (5 of 10) gives
  // "/opt".
  if (name >= path.size()) return ".";
  return path.substr(0, path.size() - name - 1);
}

// "<program>.<unique>.old": a name no other file of the program takes, found again by pattern.
std::string SetAsidePath(const std::string& programPath) {
  std::string path = NewTemporaryPath(programPath);
  constexpr std::string_view kTemporary = ".tmp";
  if (path.ends_with(kTemporary)) path.resize(path.size() - kTemporary.size());
  return path + std::string(kSetAsideSuffix);
}

}  // namespace

ProgramSwap SwapProgramFile(const std::string& programPath, const std::string& newPath) {
  ProgramSwap swap;
  const std::string aside = SetAsidePath(programPath);
  if (!RenameNoReplace(programPath, aside)) {
    swap.failure = ProgramSwap::Failure::kSetAside;
    return swap;
  }
  swap.setAside = aside;
  if (!RenameNoReplace(newPath, programPath)) {
    swap.failure = ProgramSwap::Failure::kMoveIn;
    // The failure stays kMoveIn even when this rename succeeds; only setAside tells whether the
    // old program is back.
    if (RenameNoReplace(aside, programPath)) swap.setAside.clear();
  }
  return swap;
}

bool UndoProgramSwap(const std::string& programPath, const std::string& newPath,
                     const ProgramSwap& swap) {
  if (!swap.done() || swap.setAside.empty()) return false;
  // The new file must leave first, or the old one finds its name taken.
  return RenameNoReplace(programPath, newPath) && RenameNoReplace(swap.setAside, programPath);
}

std::size_t RemoveSetAsidePrograms(const std::string& programPath) {
  // ExecutablePath() returns an empty path on failure; the pattern would then be ".*.old", tied to
  // no program.
  if (programPath.empty()) return 0;
  std::vector<std::string> found;
  ListFolder(FolderOf(programPath), FileNameOf(programPath) + ".*" + std::string(kSetAsideSuffix),
             found, true);
  std::size_t removed = 0;
  for (const std::string& path : found) {
    if (FileExists(path) && DeleteFileAt(path)) ++removed;
  }
  return removed;
}

std::size_t RemoveSetAsidePrograms() { return RemoveSetAsidePrograms(ExecutablePath()); }

}  // namespace cenlu
