#pragma once
// The program's string table: numbered texts registered once at start, and
// formatting with them. Formats come only from the table (or a translation of
// one of its texts); arguments are always inserted as plain text.

#include <initializer_list>
#include <map>
#include <string>

// Registers the program's string table, replacing an earlier one.
void RegisterResourceStrings(const std::map<int, std::string>& table);

// String `id` of the table; "" when the table has none.
std::string GetResourceString(int id);

// String `id` with each "%s" replaced by the next argument ("" once they run
// out) and "%%" by "%"; any other "%" stays as it is.
std::string FormatResourceString(int id, std::initializer_list<std::string> args);

// The same replacement on a given format, for a table text that was
// translated first. Never pass outside text as `format`.
std::string FormatTableText(const std::string& format, std::initializer_list<std::string> args);
