#pragma once

#include <QLabel>
#include <QString>

// Static text that keeps the text it was given in its form as a template, so
// the owner can fill the template with run-time values as often as it likes.
class CWndZvxStatic : public QLabel {
    Q_OBJECT
public:
    explicit CWndZvxStatic(QWidget* parent = nullptr);
    ~CWndZvxStatic() override;

    // Attach hook, run when the dialog binds the control: an empty template
    // takes the current text; a template already set is kept.
    virtual void PreSubclassWindow();
    // Takes the place of a plain label from a form (geometry, name, text,
    // tab order), runs the attach hook and deletes the label. False when
    // `label` is null or this control itself.
    bool SubclassWindow(QLabel* label);

    const QString& GetTemplate() const { return m_template; }
    // The template with every "%1" replaced by `arg1`.
    QString FormatTemplate(const QString& arg1) const;
    // Shows FormatTemplate(arg1) as the text.
    void SetTemplateText(const QString& arg1);

private:
    QString m_template;
};
