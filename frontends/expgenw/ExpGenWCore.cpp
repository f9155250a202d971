#include "frontends/expgenw/ExpGenWCore.h"

#include "frontends/common/FrontEndText.h"
#include "frontends/runner/CRedirectedProcess.h"
#include "platform/profile.h"
#include "platform/user_folders.h"

#include <cwchar>

namespace frontends {

using namespace expgenw;

class CExpGenWCore::CRunner : public CRedirectedProcessW {
  public:
    explicit CRunner(CExpGenWCore& core) : m_core(core) {}
    ~CRunner() override { Shutdown(); }
    void OnOutput(const wchar_t* text, std::size_t count) override { m_core.OnOutput(text, count); }

  private:
    CExpGenWCore& m_core;
};

namespace {
constexpr const char* kFields = "FIELDS";
constexpr const char* kProgram = "expgen";
} // namespace

CExpGenWCore::CExpGenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder)
    : m_host(host), m_log(log), m_programFolder(std::move(programFolder)),
      m_runner(std::make_unique<CRunner>(*this)) {}

CExpGenWCore::~CExpGenWCore() {
    m_log.Close();
    m_runner.reset();
}

void CExpGenWCore::Initialise() {
    m_settingsPath = platform::UserSettingsPath(kSettingsFile);
    // Stored values carry double quotes; the reader returns them without.
    m_fields.inputFile =
        platform::ProfileGetString(m_settingsPath, kFields, "ParFilename", "", kSettingsBuffer);
    m_fields.outputFile =
        platform::ProfileGetString(m_settingsPath, kFields, "VleFilename", "", kSettingsBuffer);
    m_host.UpdateControls();
}

bool CExpGenWCore::IsRunning() {
    return m_runner->IsRunning();
}

void CExpGenWCore::EnableControls(bool enabled) {
    for (int id : {kInputEdit, kOutputEdit, kInputBrowse, kOutputBrowse, kConvert, kExit})
        m_host.EnableControl(id, enabled);
}

std::string CExpGenWCore::Quoted(const std::string& path) {
    return path.empty() ? path : "\"" + path + "\"";
}

std::string CExpGenWCore::BuildCommandLine(const std::string& conversionFile, const CExpGenWFields& fields) {
    const auto quote = [](std::string_view text) { return CRedirectedProcess::QuoteArgument(text); };
    const std::string output = fields.outputFile.empty() ? std::string() : quote(fields.outputFile);
    return TrimWhiteSpace(std::string(kProgram) + " " + quote("@" + conversionFile) + " " +
                          quote(fields.inputFile) + " " + output);
}

void CExpGenWCore::Convert() {
    m_host.SetRunTimer(true);
    const std::string conversion =
        platform::ProfileGetString(m_settingsPath, "TMPLVAL", "ConversionFile", "NOT_FOUND", kSettingsBuffer);
    m_commandLine = BuildCommandLine(conversion, m_fields);

    // The bare name is looked up beside ExpGenW, then on the absolute folders of
    // PATH; never in the current folder.
    auto argv = CRedirectedProcess::SplitCommandLine(m_commandLine);
    const std::string program = FindBareProgram(kProgram, m_programFolder);
    m_started = false;
    if (!program.empty() && !argv.empty()) {
        argv.front() = program;
        m_started = m_runner->Start(argv);
    }
    if (!m_started) {
        const wchar_t* failure = L"FATAL ERROR: unable to run expgen\n";
        OnOutput(failure, std::wcslen(failure));
        m_host.SetRunTimer(false);
    }
    m_host.SetTitle(std::string(kTitle) + " - " + m_commandLine);
    if (m_started)
        EnableControls(false);
    EnsureParentFolder(m_settingsPath);
    platform::ProfileWriteSection(
        m_settingsPath, kFields,
        {{"ParFileName", "\"" + m_fields.inputFile + "\""}, {"VleFileName", Quoted(m_fields.outputFile)}});
}

void CExpGenWCore::OnTimer() {
    if (!m_started || IsRunning())
        return;
    m_started = false;
    m_host.SetRunTimer(false);
    m_runner->Terminate();
    EnableControls(true);
}

void CExpGenWCore::OnOutput(const wchar_t* text, std::size_t count) {
    m_log.Append(WideToLogText(text, count));
}

} // namespace frontends
