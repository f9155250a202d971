#pragma once
// DrivePick's texts in five languages and the series names, in the fixed-width
// layout the message boxes and boxes were laid out for: every line padded with
// blanks to its width (counted in characters, not bytes) and followed by "\n\r".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drivepick {

inline constexpr int kLanguageCount = 5;
inline constexpr int kMessageCount = 13;
inline constexpr int kStepCount = 7;
inline constexpr int kApplicationCount = 3;
inline constexpr int kSeriesNameWidth = 21;

// Message numbers.
enum EMessage : int {
    kMsgLinkFailure = 0,
    kMsgPortNotOk = 1,
    kMsgConfirmFirst = 2,
    kMsgConfirmSecond = 3,
    kMsgAlreadyConfigured = 4,
    kMsgResetAllowed = 5,
    kMsgSelectApplication = 6,
    kMsgApplication1 = 7,
    kMsgApplication2 = 8,
    kMsgSelectionOk = 9,
    kMsgSelectionNok = 10,
    kMsgUnknownSeries = 11,
    kMsgSeriesNotAvailable = 12,
};

// Step numbers.
enum EStep : int {
    kStepReady = 0,
    kStepConfirm = 1,
    kStepWriteSeries = 2,
    kStepSelectApplication = 3,
    kStepLoadDefault = 4,
    kStepSaveParameter = 5,
    kStepEnd = 6,
};

// Number of characters (code points) of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

// Lines padded to their widths, each followed by "\n\r". A width of 0 leaves the line as it is.
std::string FixedWidthText(const std::vector<std::string>& lines, const std::vector<std::size_t>& widths);

// The laid-out texts. Indexes out of range clamp to the nearest valid one.
const std::string& MessageText(int language, int message);
const std::string& StepName(int language, int step);
const std::string& ApplicationName(int language, int application);

// The series name padded to 21 characters; nullopt for a code without a name.
std::optional<std::string> SeriesName(int code);
// The LED's text before the first code is known: "UnKnow" padded to 21.
const std::string& UnknownSeriesText();

// Language list entries ("English", ...) and command-line codes ("GB", ...).
std::string_view LanguageEntry(int language);
std::string_view LanguageCode(int language);
// Index of an exact, case-sensitive code; English for anything else.
int LanguageFromCode(std::string_view code);

} // namespace drivepick
