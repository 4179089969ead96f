#pragma once

#include "cdxCDynamicWnd.h"

#include <memory>
#include <string>

class CSettingsStore;

// cdxCDynamicWnd that keeps its window's position, size, state and visibility
// in the settings store under "User Interface\<auto-position name>".
class cdxCDynamicWndEx : public cdxCDynamicWnd {
public:
    // Without a store nothing is kept.
    explicit cdxCDynamicWndEx(unsigned freedom = fdAll, unsigned flags = flDefault,
                              std::shared_ptr<CSettingsStore> store = nullptr);

    // Empty name: no persistence.
    void ActivateAutoPos(const std::string& name) { m_autoPosName = name; }
    const std::string& GetAutoPosName() const { return m_autoPosName; }
    const std::shared_ptr<CSettingsStore>& GetStore() const { return m_store; }

    // Under the auto-position name; false without one, without a store or
    // without a window.
    bool StoreWindowPosition() override;
    bool RestoreWindowPosition(unsigned flags) override;

    // "User Interface\" + name.
    static std::string SectionFor(const std::string& name);

private:
    std::string m_autoPosName;
    std::shared_ptr<CSettingsStore> m_store;
};
