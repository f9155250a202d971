#include "catsync/svn/svn_xml.h"

#include "support/trace.h"

#include <climits>
#include <pugixml.hpp>

namespace {

// The decimal number the text starts with; 0 without digits.
int LeadingNumber(const char* text) {
    long long value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

// The date as svn writes it, up to the first "T"; "***" when there is none.
std::string CutDate(const std::string& date) {
    auto t = date.find('T');
    if (t == std::string::npos || t == 0)
        return "***";
    return date.substr(0, t);
}

std::string NodeText(const pugi::xpath_node& node) {
    return node.node().text().get();
}

} // namespace

namespace svnxml {

bool Parse(pugi::xml_document& doc, const std::string& output) {
    return static_cast<bool>(doc.load_buffer(output.data(), output.size()));
}

void ReadLogEntries(const pugi::xml_document& doc, const std::string& tag,
                    std::vector<SVNLogEntry>& entries) {
    ZntTraceIn0(2, "Examining XML of log command");
    pugi::xpath_node_set nodes = doc.select_nodes("//logentry");
    for (const auto& node : nodes) {
        pugi::xpath_node date = node.node().select_node("date");
        pugi::xpath_node msg = node.node().select_node("msg");
        if (!date || !msg) {
            ZntTraceIn0(2, "No date or msg");
            continue;
        }
        SVNLogEntry entry;
        entry.revision = LeadingNumber(node.node().attribute("revision").value());
        entry.tag = tag;
        entry.date = CutDate(NodeText(date));
        entry.message = NodeText(msg);
        ZntTraceInN(2, "Added log: (%d) %s (%s)", entry.revision, entry.message.c_str(), entry.date.c_str());
        entries.push_back(std::move(entry));
    }
}

void ReadTagEntries(const pugi::xml_document& doc, const std::string& repositoryRoot,
                    std::vector<SVNTagEntry>& tags) {
    ZntTraceIn0(2, "Examining XML of ls command");
    pugi::xpath_node_set nodes = doc.select_nodes("//entry");
    for (const auto& node : nodes) {
        pugi::xpath_node name = node.node().select_node("name");
        pugi::xpath_node commit = node.node().select_node("commit");
        pugi::xpath_node date = node.node().select_node("commit/date");
        if (!name || !commit || !date) {
            ZntTraceIn0(2, "No date, msg or commit/date");
            continue;
        }
        SVNTagEntry tag;
        tag.revision = LeadingNumber(commit.node().attribute("revision").value());
        tag.date = CutDate(NodeText(date));
        tag.name = NodeText(name);
        tag.url = repositoryRoot + "/tags/" + tag.name;
        ZntTraceInN(2, "Added tag: (%d) %s (%s)", tag.revision, tag.name.c_str(), tag.date.c_str());
        tags.push_back(std::move(tag));
    }
}

bool ReadInfo(const pugi::xml_document& doc, int& revision, std::string& url, std::string& repositoryRoot) {
    revision = 0;
    pugi::xpath_node entry = doc.select_node("/info/entry");
    if (!entry) {
        ZntTraceIn0(2, "No /info/entry");
        return false;
    }
    const char* revisionText = entry.node().attribute("revision").value();
    revision = LeadingNumber(revisionText);
    ZntTraceInN(2, "Local revision is: %s", revisionText);

    pugi::xpath_node urlNode = doc.select_node("/info/entry/url");
    if (!urlNode) {
        ZntTraceIn0(2, "No /info/entry/url");
        return false;
    }
    url = NodeText(urlNode);
    ZntTraceInN(2, "Repository URL is: %s", url.c_str());

    pugi::xpath_node rootNode = doc.select_node("/info/entry/repository/root");
    if (!rootNode) {
        ZntTraceIn0(2, "No /info/entry/repository/root");
        return false;
    }
    repositoryRoot = NodeText(rootNode);
    ZntTraceInN(2, "Repository root is: %s", repositoryRoot.c_str());
    return true;
}

} // namespace svnxml
