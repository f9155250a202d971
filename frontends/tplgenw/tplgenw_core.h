#pragma once
// The rules of the tplgenW dialog without any widget: field members, enabling,
// tplgen's command line, the settings file and the run.

#include "frontends/common/converter_core.h"

#include <string>

namespace frontends {

namespace tplgenw {
constexpr int kConvert = 1, kExit = 2;
constexpr int kParEdit = 1001, kParBrowse = 1002, kParLabel = 1003, kConfigEdit = 1004, kConfigBrowse = 1005,
              kDestEdit = 1006, kDestBrowse = 1007, kGenerateCheck = 1008, kConfigLabel = 1009,
              kDestLabel = 1010, kLog = 1011, kDestGroup = 1012;
} // namespace tplgenw

struct CTplgenWFields {
    std::string parameterFile;
    std::string configurationFile;
    std::string destinationFolder;
    int generate = 1; // 1: pass the destination folder
};

class CTplgenWCore : public CConverterCore {
  public:
    static constexpr const char* kSettingsFile = "tplgenW.ini";
    static constexpr const char* kErrorCaption = "tplgenW - Error";
    static constexpr const char* kStartFailure = "FATAL ERROR: unable to run tplgen\n";

    // `programFolder` is tplgenW's own folder, tplgen's current directory.
    CTplgenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder);

    CTplgenWFields& Fields() { return m_fields; }

    void EnableControls(bool enabled) override;
    // The "Generate vle file" click: flips generate and enables the destination line.
    void ToggleGenerate();
    void Convert();

    const std::string& ProgramFolder() const { return m_programFolder; }

    void ReadSettings() override;
    bool WriteSettings();

    static std::string BuildCommandLine(const std::string& root, const CTplgenWFields& fields);

  private:
    std::string m_programFolder;
    CTplgenWFields m_fields;
};

} // namespace frontends
