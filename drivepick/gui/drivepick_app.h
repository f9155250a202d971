#pragma once
// The application object: the program start (automation switches,
// registration of the automation object) and what lasts for the program's
// life, the application number chosen in the application dialog.

#include "platform/automation.h"

#include <string>
#include <vector>

namespace drivepick {

class CDrivePickApp {
  public:
    enum class EStart {
        RunDialog, // create the main window and run it
        End,       // registration work done; end without a window
    };

    // `programPath` is the program file, `params` the parameters behind its name.
    CDrivePickApp(std::string programPath, std::vector<std::string> params);

    // Reads the automation switches: "/Unregserver" or "/Unregister" remove the
    // registration and end, "/Regserver" writes it and ends, a start for a
    // client ("/Embedding", "/Automation") goes on to serve the object, any
    // other start writes the registration and goes on.
    EStart InitInstance();
    bool StartedForClient() const {
        return m_switch == platform::AutomationSwitch::Embedding ||
               m_switch == platform::AutomationSwitch::Automation;
    }
    // The parameters joined with blanks: the raw command line the main window reads.
    std::string CommandLine() const;

    // 1 at start; only "A1" and "A2" change it.
    int SelectedApplication() const { return m_selectedApplication; }
    void SetSelectedApplication(int application) { m_selectedApplication = application; }

    // "DrivePick.Application" with its fixed identifiers.
    static const platform::AutomationRegistration& Automation();

  private:
    std::string m_programPath;
    std::vector<std::string> m_params;
    platform::AutomationSwitch m_switch = platform::AutomationSwitch::None;
    int m_selectedApplication = 1;
};

} // namespace drivepick
