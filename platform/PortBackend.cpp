/*
 * Picks a back-end name by precedence and builds the hardware back-ends; names are compared
 * exactly, case included.
 */
#include "PortBackend.h"

#include "CDirectPortIO.h"
#include "CPpdevPortIO.h"

namespace PortBackend {

std::string Choose(std::string_view optionValue, std::string_view environmentValue)
{
    // An empty value counts as unset, so an empty option falls through to the environment value.
    if (!optionValue.empty())
        return std::string(optionValue);
    if (!environmentValue.empty())
        return std::string(environmentValue);
    return std::string(Default);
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
    // The simulator's name lands here too, as does any unknown name.
    return nullptr;
}

}  // namespace PortBackend
