/*
 * Replaces a form's plain label and keeps the label's text as a template, so SetTemplateText can
 * fill its "%1" with a new run-time value on each update.
 */
#include "CWndZvxStatic.h"

CWndZvxStatic::CWndZvxStatic(QWidget* parent) : QLabel(parent) {}

CWndZvxStatic::~CWndZvxStatic() = default;

void CWndZvxStatic::PreSubclassWindow()
{
    // This runs after setText in SubclassWindow, so an empty template takes the replaced label's
    // text, and a second attach keeps the first template.
    if (m_template.isEmpty() && !text().isEmpty())
        m_template = text();
}

bool CWndZvxStatic::SubclassWindow(QLabel* label)
{
    if (!label || label == this)
        return false;
    QWidget* parent = label->parentWidget();
    if (parent && parentWidget() != parent)
        setParent(parent);
    setGeometry(label->geometry());
    setObjectName(label->objectName());
    setFont(label->font());
    setAlignment(label->alignment());
    setWordWrap(label->wordWrap());
    setFrameStyle(label->frameStyle());
    setEnabled(label->isEnabled());
    setText(label->text());
    setProperty("controlId", label->property("controlId"));
    // This control sits just under the old label in the stacking order while both exist; the label
    // is then hidden and deleted later from the event loop.
    stackUnder(label);
    setVisible(!label->isHidden());
    label->hide();
    label->deleteLater();
    PreSubclassWindow();
    return true;
}

QString CWndZvxStatic::FormatTemplate(const QString& arg1) const
{
    QString result = m_template;
    result.replace(QStringLiteral("%1"), arg1);
    return result;
}

void CWndZvxStatic::SetTemplateText(const QString& arg1)
{
    setText(FormatTemplate(arg1));
}
