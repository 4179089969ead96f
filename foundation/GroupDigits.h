#pragma once

#include <string>
#include <string_view>

// Inserts an apostrophe between groups of three digits of the integer part of
// a formatted number: walks left from the decimal point (or from after the
// last digit when there is none) and stops at the first non-digit, so a sign
// or a leading text never gets one. "-1234.00Hz" -> "-1'234.00Hz".
std::string GroupDigits(std::string_view text);

// printf("%.*f") without the process locale: always '.' as decimal point,
// and no sign on a value that rounds to zero ("0.00", never "-0.00").
std::string FormatFixed(double value, int decimals);

// strtod() of the leading number without the process locale: leading blanks
// and a sign allowed, trailing text ignored, no leading number gives 0.
double ParseLeadingNumber(std::string_view text);
