#include "catsync/gui/change_log.h"

std::string CatalogChangeText(const std::vector<SVNLogEntry>& log) {
    std::string text;
    bool first = true;
    for (const SVNLogEntry& entry : log) {
        if (!first)
            text += '\n';
        first = false;
        if (!entry.tag.empty())
            text += "--------------- " + entry.tag + " ---------------\n";
        text += entry.message;
    }
    return text;
}

std::vector<std::string> NameFiltersOf(const std::string& filter) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    std::vector<std::string> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& name = parts[i];
        const std::string& patterns = parts[i + 1];
        if (name.empty())
            break; // the "||" that ends the list
        std::string spaced = patterns;
        for (char& c : spaced)
            if (c == ';')
                c = ' ';
        // Qt reads the patterns from the parentheses of the name.
        filters.push_back(name.find("(" + patterns + ")") != std::string::npos ? name
                                                                               : name + " (" + spaced + ")");
    }
    return filters;
}
