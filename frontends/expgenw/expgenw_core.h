#pragma once
// The rules of the ExpGenW dialog without any widget: expgen's command line
// (with the conversion file from the settings), the window title, the settings
// and the run.

#include "frontends/common/converter_core.h"

#include <string>

namespace frontends {

namespace expgenw {
constexpr int kInputEdit = 1000, kInputBrowse = 1001, kInputLabel = 1002, kOutputLabel = 1003,
              kConvert = 1004, kOutputEdit = 1005, kOutputBrowse = 1006, kExit = 1007, kLog = 1012;
} // namespace expgenw

struct CExpGenWFields {
    std::string inputFile;
    std::string outputFile;
};

class CExpGenWCore : public CConverterCore {
  public:
    static constexpr const char* kSettingsFile = "ExpgenW.ini";
    static constexpr const char* kTitle = "ExpGenW";
    static constexpr const char* kStartFailure = "FATAL ERROR: unable to run expgen\n";

    // `programFolder` is ExpGenW's own folder, searched first for expgen.
    CExpGenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder);

    CExpGenWFields& Fields() { return m_fields; }

    void EnableControls(bool enabled) override;
    // Convert, with the fields already read from the edits.
    void Convert();

    // The settings value in double quotes, as the settings file keeps it.
    static std::string Quoted(const std::string& path);
    // expgen's command line: the program as the bare name "expgen".
    static std::string BuildCommandLine(const std::string& conversionFile, const CExpGenWFields& fields);

  private:
    void ReadSettings() override;

    std::string m_programFolder;
    CExpGenWFields m_fields;
};

} // namespace frontends
