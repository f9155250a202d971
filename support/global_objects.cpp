#include "support/global_objects.h"

#include <map>
#include <mutex>

namespace {
struct Objects {
    std::mutex lock;
    std::map<std::string, void*> byName;
};

Objects& Collection() {
    static Objects objects;
    return objects;
}
} // namespace

bool CGlobalObjectsCollection::CreateObject(const std::string& name, void* object) {
    if (name.empty())
        return false;
    auto& c = Collection();
    std::lock_guard guard(c.lock);
    if (object)
        c.byName[name] = object;
    else
        c.byName.erase(name);
    return true;
}

void CGlobalObjectsCollection::RemoveObject(const std::string& name) {
    auto& c = Collection();
    std::lock_guard guard(c.lock);
    c.byName.erase(name);
}

void* CGlobalObjectsCollection::GetObject(const std::string& name) {
    auto& c = Collection();
    std::lock_guard guard(c.lock);
    auto it = c.byName.find(name);
    return it == c.byName.end() ? nullptr : it->second;
}
