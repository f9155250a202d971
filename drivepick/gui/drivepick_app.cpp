/*
 * Reads the automation switches from the parameters and decides whether the program goes on to a
 * window or ends after its registration work. It also rebuilds the command line for the main
 * window. Automation returns one static registration, built on first use and shared by every
 * caller.
 */
#include "drivepick/gui/drivepick_app.h"

namespace drivepick {

CDrivePickApp::CDrivePickApp(std::string programPath, std::vector<std::string> params)
    : m_programPath(std::move(programPath)), m_params(std::move(params)) {}

const platform::AutomationRegistration& CDrivePickApp::Automation() {
    static const platform::AutomationRegistration reg{.busName = "DrivePick.Application",
                                                      .interfaceName = "DrivePick.IDrivePick",
                                                      .classId = "{E9406B3D-1E9A-4E24-A436-4138532A3202}",
                                                      .interfaceId = "{096A485E-1038-4EBD-B9AA-A466573C9943}",
                                                      .libraryName = "DrivePick",
                                                      .libraryId = "{B858DC1C-E093-4CB3-9897-544CAAC61C91}",
                                                      .libraryVersion = "1.0"};
    return reg;
}

CDrivePickApp::EStart CDrivePickApp::InitInstance() {
    for (const std::string& param : m_params) {
        // The last recognised switch wins and other parameters are ignored here: "/Regserver
        // /Embedding" leaves Embedding.
        if (auto which = platform::ParseAutomationSwitch(param); which != platform::AutomationSwitch::None)
            m_switch = which;
    }
    switch (m_switch) {
    case platform::AutomationSwitch::Embedding:
    case platform::AutomationSwitch::Automation:
        // A client start neither writes nor removes the registration; main then serves the object
        // on the session bus.
        return EStart::RunDialog;
    case platform::AutomationSwitch::Unregister:
        platform::UnregisterAutomation(Automation());
        return EStart::End;
    case platform::AutomationSwitch::Register:
        platform::RegisterAutomation(Automation(), m_programPath);
        return EStart::End;
    case platform::AutomationSwitch::None:
        platform::RegisterAutomation(Automation(), m_programPath);
        return EStart::RunDialog;
    }
    // Reached only if m_switch holds a value outside the enumerators; it falls back to a normal
    // start.
    return EStart::RunDialog;
}

std::string CDrivePickApp::CommandLine() const {
    std::string line;
    for (const std::string& param : m_params) {
        // A blank goes only between parameters: {"/a", "b"} gives "/a b", and no parameters give
        // an empty string.
        if (!line.empty())
            line += ' ';
        line += param;
    }
    return line;
}

} // namespace drivepick
