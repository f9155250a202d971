#include "catsync/next_run.h"

#include <climits>

CNextRunDate NormalizeNextRun(CNextRunDate stored) {
    if (stored.year < 1990)
        stored.year = 1990;
    if (stored.month < 1 || stored.month > 12)
        stored.month = 1;
    if (stored.day < 1 || stored.day > 31)
        stored.day = 1;
    return stored;
}

std::optional<std::time_t> NextRunTime(CNextRunDate date) {
    date = NormalizeNextRun(date);
    if (date.year - 1900 > INT_MAX - 1)
        return std::nullopt;
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return t;
}

CNextRunDate DateAfterOneWeek(std::time_t now) {
    std::time_t later = now + 7 * 24 * 60 * 60;
    std::tm local{};
    localtime_r(&later, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
