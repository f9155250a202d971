#include "frontends/expgenw/expgenw_core.h"

#include "frontends/common/front_end_text.h"
#include "frontends/runner/redirected_process.h"
#include "platform/profile.h"

namespace frontends {

using namespace expgenw;

namespace {
constexpr const char* kProgram = "expgen";
} // namespace

CExpGenWCore::CExpGenWCore(CFrontEndHost& host, CLogSink& log, std::string programFolder)
    : CConverterCore(host, log, EBuild::Wide, kSettingsFile, kStartFailure),
      m_programFolder(std::move(programFolder)) {}

void CExpGenWCore::ReadSettings() {
    // Stored values carry double quotes; the reader returns them without.
    m_fields.inputFile = ReadField("ParFilename");
    m_fields.outputFile = ReadField("VleFilename");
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
    // Convert is disabled during a run; a press that still arrives changes nothing.
    if (IsRunning() || !FinishEndedRun())
        return;
    m_host.SetRunTimer(true);
    const std::string conversion =
        platform::ProfileGetString(m_settingsPath, "TMPLVAL", "ConversionFile", "NOT_FOUND", kSettingsBuffer);
    m_commandLine = BuildCommandLine(conversion, m_fields);

    // The bare name is looked up beside ExpGenW, then on the absolute folders of
    // PATH; never in the current folder.
    auto argv = CRedirectedProcess::SplitCommandLine(m_commandLine);
    const std::string program = FindBareProgram(kProgram, m_programFolder);
    if (program.empty())
        argv.clear();
    else if (!argv.empty())
        argv.front() = program;
    const bool started = StartRun(argv);
    if (!started)
        m_host.SetRunTimer(false);
    m_host.SetTitle(std::string(kTitle) + " - " + m_commandLine);
    if (started)
        EnableControls(false);
    WriteFields(
        {{"ParFileName", "\"" + m_fields.inputFile + "\""}, {"VleFileName", Quoted(m_fields.outputFile)}});
}

} // namespace frontends
