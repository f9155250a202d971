#include "frontends/tplgenw/TplgenWCore.h"

#include "frontends/common/FrontEndText.h"
#include "frontends/runner/CRedirectedProcess.h"
#include "platform/environment.h"
#include "platform/profile.h"
#include "platform/user_folders.h"

#include <cwchar>
#include <unistd.h>

namespace frontends {

using namespace tplgenw;

class CTplgenWCore::CRunner : public CRedirectedProcessW {
  public:
    explicit CRunner(CTplgenWCore& core) : m_core(core) {}
    ~CRunner() override { Shutdown(); }
    void OnOutput(const wchar_t* text, std::size_t count) override { m_core.OnOutput(text, count); }

  private:
    CTplgenWCore& m_core;
};

namespace {
constexpr const char* kSection = "FIELDS";
} // namespace

CTplgenWCore::CTplgenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder)
    : m_host(host), m_log(log), m_programFolder(std::move(programFolder)),
      m_runner(std::make_unique<CRunner>(*this)) {}

CTplgenWCore::~CTplgenWCore() {
    m_log.Close();
    m_runner.reset();
}

void CTplgenWCore::Initialise() {
    m_settingsPath = platform::UserSettingsPath(kSettingsFile);
    ReadSettings();
    m_host.UpdateControls();
}

void CTplgenWCore::ReadSettings() {
    auto read = [this](const char* key) {
        return platform::ProfileGetString(m_settingsPath, kSection, key, "", kSettingsBuffer);
    };
    m_fields.parameterFile = read("ParametersFile");
    m_fields.configurationFile = read("ConfigurationFile");
    m_fields.destinationFolder = read("VleDestinationFolder");
}

bool CTplgenWCore::WriteSettings() {
    EnsureParentFolder(m_settingsPath);
    return platform::ProfileWriteSection(m_settingsPath, kSection,
                                         {{"ParametersFile", m_fields.parameterFile},
                                          {"ConfigurationFile", m_fields.configurationFile},
                                          {"VleDestinationFolder", m_fields.destinationFolder}});
}

bool CTplgenWCore::IsRunning() {
    return m_runner->IsRunning();
}

void CTplgenWCore::EnableControls(bool enabled) {
    for (int id : {kParLabel, kParEdit, kParBrowse, kConfigLabel, kConfigEdit, kConfigBrowse, kGenerateCheck,
                   kDestLabel})
        m_host.EnableControl(id, enabled);
    if (m_fields.generate == 1) {
        m_host.EnableControl(kDestEdit, enabled);
        m_host.EnableControl(kDestBrowse, enabled);
    }
}

void CTplgenWCore::ToggleGenerate() {
    m_fields.generate = m_fields.generate == 1 ? 0 : 1;
    for (int id : {kDestLabel, kDestEdit, kDestBrowse})
        m_host.EnableControl(id, m_fields.generate == 1);
}

std::string CTplgenWCore::BuildCommandLine(const std::string& root, const CTplgenWFields& fields) {
    const auto quote = [](std::string_view text) { return CRedirectedProcess::QuoteArgument(text); };
    std::string line = quote(root + "/ConversionTools/tplgen") + " " + quote(fields.parameterFile) + " " +
                       quote(fields.configurationFile) + " ";
    if (fields.generate == 1)
        line += quote(fields.destinationFolder);
    return TrimWhiteSpace(line);
}

void CTplgenWCore::Convert() {
    if (IsRunning())
        return;
    if (m_fields.parameterFile.empty() || m_fields.configurationFile.empty() ||
        (m_fields.generate == 1 && m_fields.destinationFolder.empty())) {
        m_host.ShowError(kErrorCaption, "Fill all input fields.");
        return;
    }
    const std::string root = platform::GetEnvLimited("VORLANROOT", 4095).value_or(std::string());
    m_commandLine = BuildCommandLine(root, m_fields);
    EnableControls(false);
    WriteSettings();
    // tplgen inherits the current folder: tplgenW's own.
    if (!m_programFolder.empty() && chdir(m_programFolder.c_str()) != 0)
        m_log.Append("Cannot enter the program folder " + m_programFolder + "\n");
    m_started = m_runner->Start(m_commandLine);
    if (!m_started) {
        OnOutput(L"FATAL ERROR: unable to run tplgen\n", std::wcslen(L"FATAL ERROR: unable to run tplgen\n"));
        EnableControls(true);
        return;
    }
    m_host.SetRunTimer(true);
}

void CTplgenWCore::OnTimer() {
    if (!m_started || IsRunning())
        return;
    m_started = false;
    m_host.SetRunTimer(false);
    m_runner->Terminate();
    EnableControls(true);
}

void CTplgenWCore::OnOutput(const wchar_t* text, std::size_t count) {
    m_log.Append(WideToLogText(text, count));
}

} // namespace frontends
