#pragma once

#include "cdxCDynamicWnd.h"

#include <string>

// cdxCDynamicWnd that keeps its window's position, size, state and visibility
// in the registry under "User Interface\<auto-position name>".
class cdxCDynamicWndEx : public cdxCDynamicWnd {
public:
    explicit cdxCDynamicWndEx(unsigned freedom = fdAll, unsigned flags = flDefault);
    ~cdxCDynamicWndEx() override;

    // Empty name: no persistence.
    void ActivateAutoPos(const std::string& name) { m_autoPosName = name; }
    const std::string& GetAutoPosName() const { return m_autoPosName; }

    // Under the auto-position name; false without one or without a window.
    bool StoreWindowPosition() override;
    bool RestoreWindowPosition(unsigned flags) override;

    bool StoreWindowPosition(const std::string& name);
    bool RestoreWindowPosition(const std::string& name, unsigned flags);

    // "User Interface\" + name.
    static std::string SectionFor(const std::string& name);
    // Grows the window's normal rectangle by `percent` of its size, centred.
    bool StretchWindow(int percent);

private:
    std::string m_autoPosName;
};
