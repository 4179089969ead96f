#pragma once

#include <QSizeGrip>

// The size grip in the lower right corner of a dynamic window; shows the
// diagonal sizing cursor and hides itself while the window is maximised.
class cdxCSizeIconCtrl : public QSizeGrip {
    Q_OBJECT
public:
    explicit cdxCSizeIconCtrl(QWidget* parent);
    ~cdxCSizeIconCtrl() override;
};
