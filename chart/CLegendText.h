#pragma once

#include "ChartColor.h"

#include <QString>

// One legend entry: a colour swatch and the series name.
struct CLegendText {
    QString text;
    COLORREF colour = 0;
};
