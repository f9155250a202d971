#pragma once
// The rules of the InstXmlW dialog without any widget: field members, which
// controls are enabled, instxml's command line, the settings file, the run and
// the answers sent to instxml's menu. The dialog forwards to it; tests drive it
// with a recording host.

#include "frontends/common/converter_core.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace frontends {

// Control ids of the dialog template.
namespace instxmlw {
constexpr int kConvert = 1, kExit = 2;
constexpr int kVltRadio = 1000, kDatEdit = 1001, kDatBrowse = 1002, kDatLabel = 1003, kVltEdit = 1004,
              kVltBrowse = 1005, kXmlRadio = 1006, kXmlEdit = 1007, kXmlBrowse = 1008, kOutputEdit = 1009,
              kOutputLabel = 1010, kOutputBrowse = 1011, kOutputGroup = 1012, kGenerateCheck = 1013,
              kLog = 1014, kSelectionEdit = 1015, kSelectionLabel = 1016;
} // namespace instxmlw

struct CInstXmlWFields {
    std::string datPath;
    std::string xmlPath;
    std::string vltPath;
    std::string outputFolder;
    std::string selection;
    int generate = 0; // 1: pass the output folder
    int kind = 0;     // 0: Xml file, 1: Vlt file
};

// Outcome of building the command line: the line, or the message to show.
struct CInstXmlCommand {
    std::string commandLine;
    std::string error;
};

class CInstXmlWCore : public CConverterCore {
  public:
    static constexpr const char* kSettingsFile = "instxmlW.ini";
    static constexpr const char* kErrorCaption = "instxmlW - Error";
    static constexpr const char* kStartFailure = "FATAL ERROR: unable to run instxml\n";
    static constexpr const char* kAnswerTooLong =
        "The selection is too long to send: at most 1022 characters fit.";
    // Longest answer: the 1024-byte input buffer also holds the line feed and a terminator.
    static constexpr std::size_t kMaxAnswer = 1022;

    CInstXmlWCore(CFrontEndHost& host, CLogSink& log);
    ~CInstXmlWCore() override;

    CInstXmlWFields& Fields() { return m_fields; }

    // Dialog start: settings path, read the four fields, enable the controls.
    void Initialise() override;
    void EnableControls(bool enabled) override;
    // The Convert button: validate, build, start; during a run, queue the answer.
    void Convert();

    void ReadSettings() override;
    bool WriteSettings();

    // instxml's command line from the installation root and the fields.
    static CInstXmlCommand BuildCommandLine(const std::string& root, const CInstXmlWFields& fields);

    // Runner hook (input thread): the next answer, one line.
    bool GetInput(char* buffer, std::size_t& length, const std::function<bool()>& stopRequested) override;

  private:
    // Timer 1 ended the run: answers stop, the fields are saved, the selection empties.
    void OnRunEnded() override;

    CInstXmlWFields m_fields;

    // The answer hand-over between Convert (UI thread) and the input thread.
    std::mutex m_answerLock;
    std::condition_variable m_answerChanged;
    std::uint64_t m_run = 0;  // number of the latest run
    bool m_runActive = false; // the latest run has not been ended by the timer
    bool m_answerPending = false;
    bool m_closing = false;
    std::string m_answer;
};

} // namespace frontends
