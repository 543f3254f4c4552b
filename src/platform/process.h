#pragma once
// Starting other programs without waiting for them (the new version after an update and the
// clean-up script that removes the old one).

#include <string>
#include <vector>

namespace cenlu {

// Starts `program` with `arguments` in its own session, detached: it keeps running after
// this process ends and is never waited for. `workingFolder` empty keeps the current one.
// True when the program was started (false when it is missing or not executable).
[[nodiscard]] bool StartDetachedProcess(const std::string& program,
                                        const std::vector<std::string>& arguments = {},
                                        const std::string& workingFolder = {});

// Makes a downloaded program file executable for its owner (rwx for the owner, rx for others
// is what an installed program has). False when the file is missing.
[[nodiscard]] bool MakeExecutable(const std::string& path);

// The program's arguments as UTF-8 (argv[0] first). Windows hands argv over in the ANSI
// code page, which loses characters; there they come from the wide command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Quotes a text for /bin/sh so that no character in it is interpreted.
std::string ShellQuote(const std::string& text);

}  // namespace cenlu
