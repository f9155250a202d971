#pragma once
// The rules of the tplgenW dialog without any widget: field members, enabling,
// tplgen's command line, the settings file and the run.

#include "frontends/common/FrontEndHost.h"
#include "frontends/common/LogSink.h"

#include <cstddef>
#include <memory>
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

class CTplgenWCore {
  public:
    static constexpr const char* kSettingsFile = "tplgenW.ini";
    static constexpr const char* kErrorCaption = "tplgenW - Error";
    static constexpr const char* kStartFailure = "FATAL ERROR: unable to run tplgen\n";
    static constexpr std::size_t kSettingsBuffer = 260;

    // `programFolder` is tplgenW's own folder, tplgen's current directory.
    CTplgenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder);
    ~CTplgenWCore();
    CTplgenWCore(const CTplgenWCore&) = delete;
    CTplgenWCore& operator=(const CTplgenWCore&) = delete;

    CTplgenWFields& Fields() { return m_fields; }

    void Initialise();
    void EnableControls(bool enabled);
    // The "Generate vle file" click: flips generate and enables the destination line.
    void ToggleGenerate();
    void Convert();
    void OnTimer();

    bool IsRunning();
    const std::string& CommandLine() const { return m_commandLine; }
    const std::string& SettingsPath() const { return m_settingsPath; }
    const std::string& ProgramFolder() const { return m_programFolder; }

    void ReadSettings();
    bool WriteSettings();

    static std::string BuildCommandLine(const std::string& root, const CTplgenWFields& fields);

    // Runner hook (output thread): the wide build's decoded characters.
    void OnOutput(const wchar_t* text, std::size_t count);

  private:
    class CRunner;

    CFrontEndHost& m_host;
    CLogSink& m_log;
    std::string m_programFolder;
    CTplgenWFields m_fields;
    std::string m_settingsPath;
    std::string m_commandLine;
    bool m_started = false;
    std::unique_ptr<CRunner> m_runner;
};

} // namespace frontends
