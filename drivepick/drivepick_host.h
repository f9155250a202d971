#pragma once
// What the selection procedure needs from its window. The main dialog
// implements it; a test records the calls.

#include "drivepick/connection_settings.h"

#include <cstdint>
#include <string>

namespace drivepick {

enum class EMessageIcon { Error, Information };

struct CRgb {
    std::uint8_t r, g, b;
    bool operator==(const CRgb&) const = default;
};

// What a refresh shows: button images and the enabling of "Asy"/"Syn" follow
// `connected`; the LED shows `ledText` in the given colours on black.
struct CDriveDisplay {
    bool connected = false;
    std::string ledText;
    CRgb litColour{};
    CRgb unlitColour{};
};

class IDrivePickHost {
public:
    virtual ~IDrivePickHost() = default;

    // Modal box with OK showing message `message` (its text in the current
    // language is `text`) with the given icon.
    virtual void ShowMessage(int message, const std::string& text, EMessageIcon icon) = 0;
    // Modal box with Yes and No and the question icon; true when Yes was chosen.
    virtual bool AskMessage(int message, const std::string& text) = 0;
    // Put step name `step` or application name `application` into the "Step"
    // or "Appl" box. Called after the step's pause, when the dialog writes its
    // variables back into the controls.
    virtual void ShowStep(int step, const std::string& text) = 0;
    virtual void ShowApplication(int application, const std::string& text) = 0;
    // Move the progress bar (0 to 100).
    virtual void SetProgress(int value) = 0;
    // Button images, LED text and colours, enabling of "Asy" and "Syn".
    virtual void Refresh(const CDriveDisplay& display) = 0;
    // Exchange between the controls and the connection settings.
    virtual void ControlsToSettings(CConnectionSettings& settings) = 0;
    virtual void SettingsToControls(const CConnectionSettings& settings) = 0;
    // The main dialog's connection-text parser.
    virtual bool ParseConnectionText(const std::string& text, CConnectionSettings& settings) = 0;
    // Runs the application dialog modally; gives the selected application number afterwards.
    virtual int ChooseApplication() = 0;
    // Takes at most one pending window message off the queue and dispatches it.
    virtual void DispatchOneMessage() = 0;
};

} // namespace drivepick
