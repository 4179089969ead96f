#pragma once

class QWidget;

// Dialog control IDs on Qt widgets: kept in the dynamic property "controlId"
// (a .ui form may set it too), so dialogs can find their controls by number.
void SetControlId(QWidget* control, int id);
// The control's ID, or 0 when it has none.
int ControlId(const QWidget* control);
// The first descendant of `parent` with that ID, or null.
QWidget* FindControl(QWidget* parent, int id);
