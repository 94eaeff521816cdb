// The per-message work folder of the antivirus plug-in: a folder named
// after the message file inside the filter's scratch directory, holding the
// part files "<n>.ATT". Only numbers and the message file name (which must
// pass the name check) make up its paths, so nothing a message says can
// point outside it.
#pragma once

#include <string>

namespace zv::antivirus {

// "<scratch directory>/<message file name>"; "" when the scratch directory
// is empty or the message file name is not a plain file name.
std::string ScratchFolderPath(const std::string& scratchDirectory, const std::string& messageFileName);
// "<scratch folder>/<n>.ATT"; "" when the folder path is refused.
std::string PartFilePath(const std::string& scratchDirectory, const std::string& messageFileName, int partNumber);

// Makes the folder owner-only. An existing folder of this user is taken as
// it is; a link or anything else in its place is refused.
bool CreateScratchFolder(const std::string& folder);
// Removes the folder with everything in it (links are removed, never
// followed). True when it is gone.
bool RemoveScratchFolder(const std::string& folder);

}  // namespace zv::antivirus
