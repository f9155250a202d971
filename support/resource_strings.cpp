#include "support/resource_strings.h"

#include <mutex>

namespace {
struct Table {
    std::mutex lock;
    std::map<int, std::string> strings;
};

Table& Strings() {
    static Table table;
    return table;
}
} // namespace

void RegisterResourceStrings(const std::map<int, std::string>& table) {
    auto& t = Strings();
    std::lock_guard guard(t.lock);
    t.strings = table;
}

std::string GetResourceString(int id) {
    auto& t = Strings();
    std::lock_guard guard(t.lock);
    auto it = t.strings.find(id);
    return it == t.strings.end() ? std::string() : it->second;
}

std::string FormatTableText(const std::string& format, std::initializer_list<std::string> args) {
    std::string result;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                if (next != args.end())
                    result += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

std::string FormatResourceString(int id, std::initializer_list<std::string> args) {
    return FormatTableText(GetResourceString(id), args);
}
