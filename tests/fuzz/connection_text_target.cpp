// DrivePick's connection text: any text parses or is refused, and what it
// leaves in the settings always makes an open text the link component reads.

#include "drivepick/connection_settings.h"
#include "fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    drivepick::CConnectionSettings settings;
    const std::string text = input.Rest();
    (void)drivepick::ParseConnectionText(text, settings);
    if (settings.parity > drivepick::kParityEven || (settings.dataBits != 7 && settings.dataBits != 8) ||
        (settings.stopBits != 0 && settings.stopBits != 2))
        std::abort();
    drivepick::CConnectionSettings again;
    const std::string com = drivepick::FormatComText(settings);
    // The open text parses back to the same port, rate and frame.
    if (!drivepick::ParseConnectionText("Modbus:1,0,0#" + com, again) || again.port != settings.port ||
        again.baudRate != settings.baudRate || again.parity != settings.parity ||
        again.dataBits != settings.dataBits || again.stopBits != settings.stopBits)
        std::abort();
    return 0;
}
