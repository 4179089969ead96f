/*
 * A QDialog combined with the dynamic-layout base, whose saved position is keyed by the dialog's
 * number.
 */
#include "cdxCDynamicDialog.h"

#include <cstdio>

cdxCDynamicDialog::cdxCDynamicDialog(int dialogId, QWidget* parent, unsigned freedom, unsigned flags,
                                     std::shared_ptr<CSettingsStore> store)
    : QDialog(parent), cdxCDynamicWndEx(freedom, flags, std::move(store))
{
    // A dialog number of 0 turns off the saved position.
    if (dialogId != 0)
        ActivateAutoPos(AutoPosNameFor(dialogId));
}

cdxCDynamicDialog::~cdxCDynamicDialog()
{
    DestroyLayout();
}

bool cdxCDynamicDialog::InitLayout()
{
    return cdxCDynamicWnd::InitLayout(this, size());
}

std::string cdxCDynamicDialog::AutoPosNameFor(int dialogId)
{
    char name[32];
    // Eight hex digits of the number read as unsigned: 129 gives "ID=0x00000081".
    std::snprintf(name, sizeof name, "ID=0x%08lx",
                  static_cast<unsigned long>(static_cast<unsigned>(dialogId)));
    return name;
}
