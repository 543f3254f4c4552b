#pragma once
// Putting a verified new version in the running program's place. Windows lets the file of a
// running program be renamed, but neither deleted nor overwritten: the old file is renamed
// aside, the new one takes its name (so shortcuts and the installer's entries keep working),
// and the file set aside is removed at a later start, once nothing runs it any more.

#include <cstddef>
#include <string>

namespace cenlu {

struct ProgramSwap {
  enum class Failure { kNone, kSetAside, kMoveIn };
  Failure failure = Failure::kNone;
  // Where the old program was renamed to; empty when it was never moved or was moved back.
  std::string setAside;
  bool done() const { return failure == Failure::kNone; }
};

// Renames `programPath` aside ("<name>.<unique>.old" beside it) and moves `newPath` into its
// place. When the new file cannot be moved in, the old one is renamed back (`setAside` then
// empty; still set when even that failed). Nothing is ever deleted here.
[[nodiscard]] ProgramSwap SwapProgramFile(const std::string& programPath,
                                          const std::string& newPath);
// Takes a done swap back (the new version did not start): the new file returns to `newPath`
// and the old one to `programPath`. False when a move failed.
[[nodiscard]] bool UndoProgramSwap(const std::string& programPath, const std::string& newPath,
                                   const ProgramSwap& swap);
// Deletes the files an update set aside beside `programPath`; one still running (the program
// that started this one may not have ended yet) stays for the next start. The number deleted.
std::size_t RemoveSetAsidePrograms(const std::string& programPath);
// The same for the running program: every start of cenlu-gui and cenlu calls it once.
std::size_t RemoveSetAsidePrograms();

}  // namespace cenlu
