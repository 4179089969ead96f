/*
 * Stores dialog control numbers as a widget property, reads them back, and searches a widget's
 * descendants for a given number.
 */
#include "ControlId.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kProperty = "controlId";
}

void SetControlId(QWidget* control, int id)
{
    if (control)
        control->setProperty(kProperty, id);
}

int ControlId(const QWidget* control)
{
    if (!control)
        return 0;
    const QVariant id = control->property(kProperty);
    return id.isValid() ? id.toInt() : 0;
}

QWidget* FindControl(QWidget* parent, int id)
{
    // Zero means no ID, so searching for it would match any unnumbered widget; it finds nothing
    // instead.
    if (!parent || id == 0)
        return nullptr;
    const auto children = parent->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (ControlId(child) == id)
            return child;
    }
    return nullptr;
}
