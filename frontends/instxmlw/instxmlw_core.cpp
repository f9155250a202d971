#include "frontends/instxmlw/instxmlw_core.h"

#include "frontends/common/front_end_text.h"
#include "frontends/runner/redirected_process.h"
#include "platform/environment.h"

#include <chrono>
#include <cstring>

namespace frontends {

using namespace instxmlw;

namespace {
std::string Root() {
    return platform::GetEnvLimited("VORLANROOT", 4095).value_or(std::string());
}
} // namespace

CInstXmlWCore::CInstXmlWCore(CFrontEndHost& host, CLogSink& log)
    : CConverterCore(host, log, EBuild::Narrow, kSettingsFile, kStartFailure) {}

CInstXmlWCore::~CInstXmlWCore() {
    {
        std::lock_guard guard(m_answerLock);
        m_closing = true;
    }
    m_answerChanged.notify_all();
    // The input thread reaches this core's members: it ends before they go.
    StopRunner();
}

void CInstXmlWCore::Initialise() {
    CConverterCore::Initialise();
    EnableControls(true);
}

void CInstXmlWCore::ReadSettings() {
    m_fields.datPath = ReadField("DatFile");
    m_fields.xmlPath = ReadField("ConfigXmlFile");
    m_fields.vltPath = ReadField("ConfigVltFile");
    m_fields.outputFolder = ReadField("VleDestinationFolder");
}

bool CInstXmlWCore::WriteSettings() {
    return WriteFields({{"DatFile", m_fields.datPath},
                        {"ConfigXmlFile", m_fields.xmlPath},
                        {"ConfigVltFile", m_fields.vltPath},
                        {"VleDestinationFolder", m_fields.outputFolder}});
}

void CInstXmlWCore::EnableControls(bool enabled) {
    const bool running = IsRunning();
    const bool xml = m_fields.kind == 0;
    for (int id : {kDatLabel, kDatEdit, kDatBrowse})
        m_host.EnableControl(id, enabled);
    for (int id : {kXmlEdit, kXmlBrowse})
        m_host.EnableControl(id, enabled && xml);
    for (int id : {kVltEdit, kVltBrowse})
        m_host.EnableControl(id, enabled && m_fields.kind == 1);
    for (int id : {kOutputLabel, kOutputEdit, kOutputBrowse})
        m_host.EnableControl(id, enabled && m_fields.generate == 1);
    for (int id : {kSelectionLabel, kSelectionEdit})
        m_host.EnableControl(id, running && xml);
    if (running && xml)
        m_host.FocusControl(kSelectionEdit);
}

CInstXmlCommand CInstXmlWCore::BuildCommandLine(const std::string& root, const CInstXmlWFields& fields) {
    const auto quote = [](std::string_view text) { return CRedirectedProcess::QuoteArgument(text); };
    const std::string program = root + "/ConversionTools/instxml";
    const std::string catalogPrefix = root + "/Catalog/";
    CInstXmlCommand result;
    if (fields.datPath.empty()) {
        result.error = "Fill all input fields.";
        return result;
    }
    std::string line;
    if (fields.kind == 0 && !fields.xmlPath.empty()) {
        std::string map = "@";
        map += fields.xmlPath;
        line = quote(program) + " " + quote(map) + " " + quote(fields.datPath);
    } else if (fields.kind != 1 || fields.vltPath.empty()) {
        result.error = "Fill all input fields.";
        return result;
    } else {
        // Paths on this platform are case-sensitive: only a template really
        // inside the Catalog folder has a name relative to it.
        if (fields.vltPath.compare(0, catalogPrefix.size(), catalogPrefix) != 0) {
            result.error = "Invalid .vlt file path.";
            return result;
        }
        line = quote(program) + " " + quote(fields.vltPath.substr(catalogPrefix.size())) + " " +
               quote(fields.datPath) + " ";
    }
    if (fields.generate == 1) {
        if (fields.outputFolder.empty()) {
            result.error = "Invalid output folder";
            return result;
        }
        line += ' ';
        line += quote(fields.outputFolder);
    }
    result.commandLine = TrimWhiteSpace(line);
    return result;
}

void CInstXmlWCore::Convert() {
    if (IsRunning()) {
        std::unique_lock guard(m_answerLock);
        if (m_answerPending || m_fields.selection.empty())
            return;
        if (m_fields.selection.size() > kMaxAnswer) {
            guard.unlock();
            m_host.ShowError(kErrorCaption, kAnswerTooLong);
            return;
        }
        m_answer = m_fields.selection;
        m_answerPending = true;
        guard.unlock();
        m_answerChanged.notify_all();
        return;
    }
    if (!FinishEndedRun())
        return;
    const CInstXmlCommand command = BuildCommandLine(Root(), m_fields);
    if (!command.error.empty()) {
        m_host.ShowError(kErrorCaption, command.error);
        return;
    }
    m_commandLine = command.commandLine;
    {
        // A new run: the input thread of an earlier run must not take its answers.
        std::lock_guard guard(m_answerLock);
        ++m_run;
        m_runActive = true;
        m_answerPending = false;
        m_answer.clear();
    }
    m_answerChanged.notify_all();
    if (!StartRun(m_commandLine)) {
        {
            std::lock_guard guard(m_answerLock);
            m_runActive = false;
        }
        m_answerChanged.notify_all();
        EnableControls(true);
        return;
    }
    EnableControls(false);
    m_host.SetRunTimer(true);
}

void CInstXmlWCore::OnRunEnded() {
    {
        // The finished run's input thread ends instead of waiting for an answer.
        std::lock_guard guard(m_answerLock);
        m_runActive = false;
        m_answerPending = false;
        m_answer.clear();
    }
    m_answerChanged.notify_all();
    WriteSettings();
    EnableControls(true);
    m_fields.selection.clear();
    m_host.UpdateControls();
}

bool CInstXmlWCore::GetInput(char* buffer, std::size_t& length, const std::function<bool()>& stopRequested) {
    // Each input thread belongs to the run that was latest when it first asked.
    thread_local const CInstXmlWCore* owner = nullptr;
    thread_local std::uint64_t myRun = 0;
    std::unique_lock guard(m_answerLock);
    if (owner != this) {
        owner = this;
        myRun = m_run;
    }
    length = 0;
    while (true) {
        if (m_closing || myRun != m_run || !m_runActive || stopRequested())
            return false;
        if (m_answerPending)
            break;
        // Woken at once by a new answer; the stop request is polled.
        m_answerChanged.wait_for(guard, std::chrono::milliseconds(20));
    }
    std::memcpy(buffer, m_answer.data(), m_answer.size());
    buffer[m_answer.size()] = '\n';
    length = m_answer.size() + 1;
    m_answerPending = false;
    return true;
}

} // namespace frontends
