#pragma once

#include "cdxCDynamicWndEx.h"

#include <QDialog>

#include <memory>
#include <string>

// A dialog with the dynamic layout. A non-zero dialog ID switches position
// persistence on under the name "ID=0x%08lx" (dialog 135: "ID=0x00000087"),
// kept in `store`. Derived dialogs build their controls, then call
// InitLayout() and register their controls with AddControl.
class cdxCDynamicDialog : public QDialog, public cdxCDynamicWndEx {
    Q_OBJECT
public:
    explicit cdxCDynamicDialog(int dialogId = 0, QWidget* parent = nullptr, unsigned freedom = fdAll,
                               unsigned flags = flDefault, std::shared_ptr<CSettingsStore> store = nullptr);
    ~cdxCDynamicDialog() override;

    // InitLayout(this, size()).
    bool InitLayout();
    using cdxCDynamicWnd::InitLayout;

    static std::string AutoPosNameFor(int dialogId);
};
