#include "catsync/catalog_update_task.h"

#include "support/file_manager.h"
#include "support/trace.h"

#include <algorithm>
#include <fstream>

std::string ListedFolderUrl(const std::string& releaseUrl, const std::string& line) {
    std::string url = releaseUrl + "/" + line;
    std::replace(url.begin(), url.end(), '\\', '/');
    return url;
}

std::string ListedFolderPath(const std::string& line) {
    std::string path = line;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

CCatalogUpdateTask::CCatalogUpdateTask(SVNClient* client, const SVNTagEntry* release,
                                       std::string programFolder)
    : CWndTask(nullptr, kTaskMessage, false, "CatalogUpdate"), m_client(client), m_release(release),
      m_programFolder(std::move(programFolder)) {}

CCatalogUpdateTask::~CCatalogUpdateTask() {
    Wait();
}

bool CCatalogUpdateTask::SwitchListedFolder(const std::string& line) {
    return m_client->Switch(ListedFolderUrl(m_release->url, line), ListedFolderPath(line),
                            m_release->revision, true, SVNClient::kAcceptTheirsFull);
}

void CCatalogUpdateTask::Execute() {
    CFileManager files;
    files.FindFiles(m_programFolder, "*.CFG");
    for (int i = 0; i < files.GetFilesNum(); ++i) {
        std::ifstream in(files.GetFile(i));
        if (!in)
            continue;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back(); // lists written on Windows
            if (line.empty() || line[0] == ';')
                continue;
            bool switched = SwitchListedFolder(line);
            m_success = switched;
            if (!switched)
                return;
        }
    }
}
