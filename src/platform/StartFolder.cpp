#include "platform/StartFolder.h"

#include "platform/UserFolders.h"

#include <cctype>

namespace tolvex {
namespace {

bool isDriveRoot(const std::string& folder) {
    if (folder.size() < 2 || folder.size() > 3)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(folder[0])) || folder[1] != ':')
        return false;
    return folder.size() == 2 || folder[2] == '\\' || folder[2] == '/';
}

} // namespace

std::string localStartFolder(const std::string& windowsFolder) {
    // A drive root typed into the file-name box would name a file that cannot exist here.
    return isDriveRoot(windowsFolder) ? userHomeFolder() : windowsFolder;
}

} // namespace tolvex
