#pragma once
// Process-wide objects registered by name, such as the translation manager
// under "DICTIONARY". The collection does not own them: whoever registers an
// object removes it before the object goes away.

#include <string>

class CGlobalObjectsCollection {
public:
    // Registers `object` under `name`, replacing an earlier one; a null object
    // removes the name. False for an empty name.
    static bool CreateObject(const std::string& name, void* object);
    static void RemoveObject(const std::string& name);
    // The object registered under `name`, or null.
    static void* GetObject(const std::string& name);

    template <class T>
    static T* Get(const std::string& name) {
        return static_cast<T*>(GetObject(name));
    }
};
