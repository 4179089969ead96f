#pragma once

// One short, precise delay (the pause after every write to the port's data
// register). The length is the implementation's; zero is allowed.
class IDelay {
public:
    virtual ~IDelay() = default;
    virtual void Wait() = 0;
};
