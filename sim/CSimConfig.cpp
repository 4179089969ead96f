/*
 * Parses a comma-separated key=value list into a CSimConfig, starting from a base config. Parse
 * splits the text on commas, trims each item, splits it at the first '=' and hands the pair to
 * Apply. Apply checks the value with the helpers here and writes one field. Each bad item adds one
 * message and leaves its field unchanged, and parsing goes on, so later keys still apply.
 * FromEnvironment passes the TARVIK_SIM text, or an empty string, to Parse with the default
 * settings.
 */
#include "CSimConfig.h"

#include "NumberText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string_view Trim(std::string_view s)
{
    // Only space, tab, newline and carriage return are trimmed.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool ParseDouble(std::string_view text, double& out)
{
    const auto value = NumberText::ParseDouble(text);
    if (!value)
        return false;
    out = *value;
    return true;
}

bool ParseUnsigned(std::string_view text, std::uint64_t& out)
{
    const auto value = NumberText::ParseInt64(text);
    // Negative numbers are refused rather than wrapping around to large unsigned seeds.
    if (!value || *value < 0)
        return false;
    out = static_cast<std::uint64_t>(*value);
    return true;
}

bool ParseFlag(std::string_view text, bool& out)
{
    // Matching ignores case, so "YES" and "On" are accepted like "yes" and "on".
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "1" || lower == "true" || lower == "yes" || lower == "on") {
        out = true;
        return true;
    }
    if (lower == "0" || lower == "false" || lower == "no" || lower == "off") {
        out = false;
        return true;
    }
    return false;
}

bool ParsePorts(std::string_view text, std::vector<int>& out)
{
    std::vector<int> ports;
    // "none" and "0" give an empty list, the only way to say no port exists; an empty text is
    // refused further down.
    if (text == "none" || text == "0") {
        out = ports;
        return true;
    }
    while (!text.empty()) {
        // ':' and '+' are interchangeable, so "2:1" and "2+1" both give {2, 1}, keeping their
        // order.
        const std::size_t sep = text.find_first_of(":+");
        const std::string_view item = Trim(text.substr(0, sep));
        // Each item must be a single digit from 1 to 3, so "4" or "12" fails.
        if (item.size() != 1 || item[0] < '1' || item[0] > '3')
            return false;
        const int n = item[0] - '0';
        // A repeated port, as in "1:1", fails the whole value.
        if (std::find(ports.begin(), ports.end(), n) != ports.end())
            return false;
        ports.push_back(n);
        if (sep == std::string_view::npos)
            break;
        text.remove_prefix(sep + 1);
        // A trailing separator, as in "1:", is refused.
        if (text.empty())
            return false;
    }
    if (ports.empty())
        return false;
    // The list is written only after the whole text has passed.
    out = ports;
    return true;
}

// Applies one key; false when the value is bad.
bool Apply(CSimConfig& config, std::string_view key, std::string_view value, bool& known)
{
    // `known` tells Parse whether a false return means a bad value or an unknown key; it is
    // cleared only when no key matches.
    known = true;
    double number = 0.0;
    // Both lambdas write the field only when the number passes; `positive` refuses zero, while
    // `nonNegative` accepts it.
    const auto positive = [&](double& field) {
        if (!ParseDouble(value, number) || number <= 0.0)
            return false;
        field = number;
        return true;
    };
    const auto nonNegative = [&](double& field) {
        if (!ParseDouble(value, number) || number < 0.0)
            return false;
        field = number;
        return true;
    };
    if (key == "f0")
        return positive(config.f0);
    if (key == "q")
        return positive(config.q);
    if (key == "amplitude")
        return nonNegative(config.amplitude);
    if (key == "noise")
        return nonNegative(config.noise);
    if (key == "thermal")
        return nonNegative(config.thermal);
    if (key == "seed")
        return ParseUnsigned(value, config.seed);
    if (key == "present")
        return ParseFlag(value, config.present);
    if (key == "ports")
        return ParsePorts(value, config.ports);
    if (key == "drift")
        return nonNegative(config.drift);
    if (key == "drift_period")
        return positive(config.driftPeriod);
    if (key == "ref")
        return positive(config.refFrq);
    if (key == "phase_cal")
        return positive(config.phaseCalibration);
    if (key == "amp_cal")
        return positive(config.amplitudeCalibration);
    if (key == "hardware") {
        // Only the exact texts "1" and "2" pass, and the value arrives already trimmed by Parse.
        if (value != "1" && value != "2")
            return false;
        config.hardwareType = value[0] - '0';
        return true;
    }
    if (key == "dynamic")
        return ParseFlag(value, config.dynamic);
    if (key == "lock_threshold")
        return nonNegative(config.lockThreshold);
    // Negative times are refused, so text can schedule a fault but cannot set it back to kNever.
    if (key == "unplug_at")
        return nonNegative(config.unplugAt);
    if (key == "replug_at")
        return nonNegative(config.replugAt);
    known = false;
    return false;
}

}  // namespace

CSimConfig::ParseResult CSimConfig::Parse(std::string_view text, const CSimConfig& base)
{
    ParseResult result{base, {}};
    while (!text.empty()) {
        // Empty items, as in "q=10,,seed=3", are skipped.
        const std::size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        // An item with no comma after it is the last one, and emptying the text ends the loop.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty())
            continue;
        // Only the first '=' splits the item; any later '=' stays in the value.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            // An item without '=' is reported and skipped, and no key is guessed.
            result.errors.push_back("missing '=' in '" + std::string(item) + "'");
            continue;
        }
        const std::string_view key = Trim(item.substr(0, eq));
        const std::string_view value = Trim(item.substr(eq + 1));
        bool known = false;
        if (!Apply(result.config, key, value, known)) {
            // "q=0,x=1" reports a bad value "0" for key "q" and an unknown key "x", and q keeps
            // its base value.
            result.errors.push_back(known ? "bad value '" + std::string(value) + "' for key '" +
                                                std::string(key) + "'"
                                          : "unknown key '" + std::string(key) + "'");
        }
    }
    return result;
}

CSimConfig::ParseResult CSimConfig::Parse(std::string_view text)
{
    return Parse(text, CSimConfig{});
}

CSimConfig::ParseResult CSimConfig::FromEnvironment()
{
    const char* text = std::getenv(EnvironmentVariable);
    // An unset variable parses as empty text, giving the defaults with no errors.
    return Parse(text ? text : "");
}
