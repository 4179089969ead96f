#pragma once

#include "cdxCDynamicWndEx.h"

#include <QDialog>

#include <string>

// A dialog with the dynamic layout. A non-zero dialog ID switches position
// persistence on under the name "ID=0x%08lx" (dialog 135: "ID=0x00000087").
// Derived dialogs build their controls, then call InitLayout() and register
// their controls with AddControl.
class cdxCDynamicDialog : public QDialog, public cdxCDynamicWndEx {
    Q_OBJECT
public:
    explicit cdxCDynamicDialog(int dialogId = 0, QWidget* parent = nullptr, unsigned freedom = fdAll,
                               unsigned flags = flDefault);
    ~cdxCDynamicDialog() override;

    // InitLayout(this, size()).
    bool InitLayout();
    using cdxCDynamicWnd::InitLayout;

    int DialogId() const { return m_dialogId; }
    static std::string AutoPosNameFor(int dialogId);

private:
    int m_dialogId;
};
