// DrivePick's connection text and command line: any text parses or is
// refused, and what it leaves in the settings always makes an open text the
// link component reads. The whole input is one connection text; cut at its
// first NUL byte it is a command line and the configurator's connection text.

#include "drivepick/connection_settings.h"
#include "drivepick/dialog_rules.h"
#include "fuzz_input.h"

#include <cstdlib>

namespace {

void CheckSettings(const drivepick::CConnectionSettings& settings) {
    if (settings.parity > drivepick::kParityEven || (settings.dataBits != 7 && settings.dataBits != 8) ||
        (settings.stopBits != 0 && settings.stopBits != 2) || settings.language < 0 || settings.language > 4)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput whole(data, size);
    drivepick::CConnectionSettings settings;
    const std::string text = whole.Rest();
    (void)drivepick::ParseConnectionText(text, settings);
    CheckSettings(settings);

    CFuzzInput parts(data, size);
    const std::string commandLine = parts.Line();
    const drivepick::CStartupSettings startup =
        drivepick::ChooseStartupSettings(commandLine, drivepick::CConnectionSettings{}, parts.Rest());
    CheckSettings(startup.settings);
    const drivepick::CCommandLine split = drivepick::SplitCommandLine(commandLine);
    if (startup.startedWithConnection && !split.hasBlank)
        std::abort(); // a connection text alone never connects at start
    drivepick::CConnectionSettings fromControls;
    drivepick::ControlValuesToSettings(drivepick::SettingsToControlValues(startup.settings), fromControls);
    CheckSettings(fromControls);
    drivepick::CConnectionSettings again;
    const std::string com = drivepick::FormatComText(settings);
    // The open text parses back to the same port, rate and frame.
    if (!drivepick::ParseConnectionText("Modbus:1,0,0#" + com, again) || again.port != settings.port ||
        again.baudRate != settings.baudRate || again.parity != settings.parity ||
        again.dataBits != settings.dataBits || again.stopBits != settings.stopBits)
        std::abort();
    return 0;
}
