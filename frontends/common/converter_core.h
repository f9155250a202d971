#pragma once
// What the UI-free cores of the converter front-ends have in common: the
// runner that runs the converter, the run state, the end-of-run check on the
// 100 ms timer, the converter's output handed to the log box, and the FIELDS
// section of the settings file. Each front-end's core adds its fields,
// enabling rules, command line and settings keys.

#include "frontends/common/front_end_host.h"
#include "frontends/common/log_sink.h"
#include "platform/profile.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRedirectedProcess;

namespace frontends {

class CConverterCore {
  public:
    // Settings values are read into a buffer of this many characters.
    static constexpr std::size_t kSettingsBuffer = 260;

    // Which runner build the converter gets.
    enum class EBuild {
        Narrow, // output bytes as written; standard input answered by GetInput
        Wide,   // output decoded to wide characters; nothing written to standard input
    };

    virtual ~CConverterCore();
    CConverterCore(const CConverterCore&) = delete;
    CConverterCore& operator=(const CConverterCore&) = delete;

    // Dialog start: settings path, the stored fields, the controls filled in.
    virtual void Initialise();
    virtual void EnableControls(bool enabled) = 0;
    // The end-of-run check of the run timer: once the converter has ended,
    // whatever it left running is ended, the timer stops and OnRunEnded
    // follows. When that group cannot be ended the run stays held and the next
    // tick tries again.
    void OnTimer();

    bool IsRunning();
    const std::string& CommandLine() const { return m_commandLine; }
    const std::string& SettingsPath() const { return m_settingsPath; }

    // Runner hooks (output thread): carriage returns dropped, the rest to the log.
    void OnOutput(const char* text, std::size_t count);
    void OnOutput(const wchar_t* text, std::size_t count);
    // Runner hook (input thread) of the narrow build. The default has no
    // answers to give: it writes nothing and ends the input thread.
    virtual bool GetInput(char* buffer, std::size_t& length, const std::function<bool()>& stopRequested);

  protected:
    // `startFailure` is the log line of a converter that cannot be started.
    CConverterCore(CFrontEndHost& host, CLogSink& log, EBuild build, const char* settingsFile,
                   const char* startFailure);

    virtual void ReadSettings() = 0;
    // After the end-of-run check ended a run; the default enables the controls.
    virtual void OnRunEnded();

    // What a Convert does first: a run whose converter has ended but whose end
    // the timer has not yet seen (a second press, a double click) is finished
    // as the timer would. False while a run is held, still going or not yet
    // ended for good; the new run must then be refused, changing nothing.
    bool FinishEndedRun();
    // Ends what the converter left running and releases the run; false when
    // its group could not be ended and the run stays held.
    virtual bool EndRunGroup();

    // Starts the converter; on failure the start-failure line goes to the log.
    // An empty argv counts as a failed start.
    bool StartRun(const std::string& commandLine);
    bool StartRun(const std::vector<std::string>& argv);

    // One value of the FIELDS section, read through the settings buffer.
    std::string ReadField(const char* key) const;
    // Writes the FIELDS section, making the settings folder when missing.
    bool WriteFields(const std::vector<platform::ProfileEntry>& entries) const;

    // Drops output still in flight and stops the runner's threads; afterwards no
    // hook runs. A core whose hooks reach its own members calls it first thing in
    // its destructor. Idempotent.
    void StopRunner();

    CFrontEndHost& m_host;
    CLogSink& m_log;
    std::string m_settingsPath;
    std::string m_commandLine;

  private:
    const char* m_settingsFile;
    const char* m_startFailure;
    bool m_started = false;
    std::unique_ptr<CRedirectedProcess> m_runner;
};

} // namespace frontends
