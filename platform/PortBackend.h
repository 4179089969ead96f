#pragma once

#include "IPortIO.h"

#include <memory>
#include <string>
#include <string_view>

// Choosing the port back-end. Precedence: the command-line option
// (--port-backend=<name>, or --simulate for "simulator"), then the
// environment variable TARVIK_PORT_BACKEND, then "ppdev".
namespace PortBackend {

inline constexpr std::string_view Ppdev = "ppdev";
inline constexpr std::string_view Direct = "direct";
inline constexpr std::string_view Simulator = "simulator";
inline constexpr std::string_view Default = Ppdev;
inline constexpr const char* EnvironmentVariable = "TARVIK_PORT_BACKEND";

// The back-end name chosen from the option value and the environment value
// (either may be empty). The result is not validated; see IsKnown.
std::string Choose(std::string_view optionValue, std::string_view environmentValue);

bool IsKnown(std::string_view name);

// The hardware back-ends "ppdev" and "direct"; nullptr for any other name
// (the simulator lives outside this layer).
std::unique_ptr<IPortIO> CreateHardware(std::string_view name);

}  // namespace PortBackend
