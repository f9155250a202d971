#pragma once
// The date rules of the weekly postponement: the stored NextRun date, made
// sound, names local midnight at the start of that day.

#include <ctime>
#include <optional>

struct CNextRunDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CNextRunDate&) const = default;
};

// A year below 1990 becomes 1990, a month outside 1 to 12 becomes 1, a day
// outside 1 to 31 becomes 1.
CNextRunDate NormalizeNextRun(CNextRunDate stored);

// Local midnight at the start of the (normalised) day; a day beyond the end of
// its month counts on into the next month. nullopt when the date cannot be
// represented, which the caller takes as passed.
std::optional<std::time_t> NextRunTime(CNextRunDate date);

// The local date seven days of 24 hours after `now`.
CNextRunDate DateAfterOneWeek(std::time_t now);
