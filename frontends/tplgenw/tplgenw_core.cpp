#include "frontends/tplgenw/tplgenw_core.h"

#include "frontends/common/front_end_text.h"
#include "frontends/runner/redirected_process.h"
#include "platform/environment.h"

#include <unistd.h>

namespace frontends {

using namespace tplgenw;

CTplgenWCore::CTplgenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder)
    : CConverterCore(host, log, EBuild::Wide, kSettingsFile, kStartFailure),
      m_programFolder(std::move(programFolder)) {}

void CTplgenWCore::ReadSettings() {
    m_fields.parameterFile = ReadField("ParametersFile");
    m_fields.configurationFile = ReadField("ConfigurationFile");
    m_fields.destinationFolder = ReadField("VleDestinationFolder");
}

bool CTplgenWCore::WriteSettings() {
    return WriteFields({{"ParametersFile", m_fields.parameterFile},
                        {"ConfigurationFile", m_fields.configurationFile},
                        {"VleDestinationFolder", m_fields.destinationFolder}});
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
    if (IsRunning() || !FinishEndedRun())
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
    if (!StartRun(m_commandLine)) {
        EnableControls(true);
        return;
    }
    m_host.SetRunTimer(true);
}

} // namespace frontends
