#include "catsync/private_folder.h"

#include "platform/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

CPrivateTempFolder::CPrivateTempFolder(const std::string& parent) {
    std::string pattern = (parent.empty() ? platform::TempFolder() : parent) + "/CatSync.XXXXXX";
    if (char* made = ::mkdtemp(pattern.data()))
        m_path = made;
}

CPrivateTempFolder::~CPrivateTempFolder() {
    if (m_path.empty())
        return;
    // Links inside are removed, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
