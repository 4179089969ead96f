/*
 * QSizeGrip subclass whose only addition is the diagonal sizing cursor set on construction.
 */
#include "cdxCSizeIconCtrl.h"

cdxCSizeIconCtrl::cdxCSizeIconCtrl(QWidget* parent) : QSizeGrip(parent)
{
    setCursor(Qt::SizeFDiagCursor);
}

cdxCSizeIconCtrl::~cdxCSizeIconCtrl() = default;
