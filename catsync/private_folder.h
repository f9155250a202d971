#pragma once
// A folder private to one run, for files fetched from the repository or the
// web: made with mkdtemp (mode 0700) in the temporary folder, so that no other
// user can put a file or link in place of ours or block its name, and removed
// with everything in it when the object goes.

#include <string>

class CPrivateTempFolder {
  public:
    // Made in `parent` (the temporary folder when empty).
    explicit CPrivateTempFolder(const std::string& parent = {});
    ~CPrivateTempFolder();
    CPrivateTempFolder(const CPrivateTempFolder&) = delete;
    CPrivateTempFolder& operator=(const CPrivateTempFolder&) = delete;

    bool Valid() const { return !m_path.empty(); }
    // The folder, empty when it could not be made.
    const std::string& Path() const { return m_path; }
    // A file of that name in the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};
