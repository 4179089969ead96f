#include "PortBackend.h"

#include "CDirectPortIO.h"
#include "CPpdevPortIO.h"

#include <cstdlib>

namespace PortBackend {

std::string Choose(std::string_view optionValue, std::string_view environmentValue)
{
    if (!optionValue.empty())
        return std::string(optionValue);
    if (!environmentValue.empty())
        return std::string(environmentValue);
    return std::string(Default);
}

std::string OptionFromArguments(int argc, const char* const* argv)
{
    constexpr std::string_view option = "--port-backend";
    std::string value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--simulate") {
            value = Simulator;
        } else if (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=') {
            value = arg.substr(option.size() + 1);
        } else if (arg == option && i + 1 < argc) {
            value = argv[++i];
        }
    }
    return value;
}

std::string ChooseFromArguments(int argc, const char* const* argv)
{
    const char* env = std::getenv(EnvironmentVariable);
    return Choose(OptionFromArguments(argc, argv), env ? env : "");
}

bool IsKnown(std::string_view name)
{
    return name == Ppdev || name == Direct || name == Simulator;
}

std::unique_ptr<IPortIO> CreateHardware(std::string_view name)
{
    if (name == Ppdev)
        return std::make_unique<CPpdevPortIO>();
    if (name == Direct)
        return std::make_unique<CDirectPortIO>();
    return nullptr;
}

}  // namespace PortBackend
