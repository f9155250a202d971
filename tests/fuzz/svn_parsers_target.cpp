// The readers of svn's XML output (log, ls of the tags, info) on whatever
// svn or a server behind it may print, and the host taken from the
// repository root it names.

#include "catsync/svn/svn_client.h"
#include "catsync/svn/svn_xml.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::uint8_t which = input.Byte();
    const std::string output = input.Rest();

    pugi::xml_document doc;
    if (!svnxml::Parse(doc, output))
        return 0;
    switch (which % 3) {
    case 0: {
        std::vector<SVNLogEntry> entries;
        svnxml::ReadLogEntries(doc, "tag", entries);
        for (const auto& e : entries)
            if (e.revision < 0 || e.tag != "tag")
                std::abort();
        break;
    }
    case 1: {
        std::vector<SVNTagEntry> tags;
        svnxml::ReadTagEntries(doc, "http://host/repo", tags);
        for (const auto& t : tags)
            if (t.revision < 0 || t.url != "http://host/repo/tags/" + t.name)
                std::abort();
        break;
    }
    default: {
        int revision = -1;
        std::string url, root, host;
        if (svnxml::ReadInfo(doc, revision, url, root) && SVNClient::ParseServerHost(root, host) &&
            host.find('/') != std::string::npos)
            std::abort(); // a host name never holds a path
        if (revision < 0)
            std::abort();
        break;
    }
    }
    return 0;
}
