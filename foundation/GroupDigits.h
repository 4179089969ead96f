#pragma once

#include <string>
#include <string_view>

// Inserts an apostrophe between groups of three digits of the integer part of
// a formatted number: walks left from the decimal point (or from after the
// last digit when there is none) and stops at the first non-digit, so a sign
// or a leading text never gets one. "-1234.00Hz" -> "-1'234.00Hz".
std::string GroupDigits(std::string_view text);

// Display text with `decimals` digits after the point (NumberText::Fixed,
// so always '.' whatever the process locale), and no sign on a value that
// rounds to zero ("0.00", never "-0.00").
std::string FormatFixed(double value, int decimals);
