#pragma once
// What a front-end's UI-free core asks of its window. The dialog implements it;
// tests implement it with a recorder. Every call comes from the UI thread.

#include <string>

namespace frontends {

class CFrontEndHost {
  public:
    virtual ~CFrontEndHost() = default;
    // A modal error box with an OK button only.
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    // Enables or disables the control with the dialog-template id.
    virtual void EnableControl(int id, bool enabled) = 0;
    // Gives the keyboard focus to the control with the id.
    virtual void FocusControl(int id) = 0;
    // Writes the core's field members back to the controls.
    virtual void UpdateControls() = 0;
    // Starts (true) or stops (false) the 100 ms end-of-run timer.
    virtual void SetRunTimer(bool on) = 0;
    // Sets the window title.
    virtual void SetTitle(const std::string& title) = 0;
};

} // namespace frontends
