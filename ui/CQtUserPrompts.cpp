/*
 * Shows messages, yes/no questions and file dialogs modally with Qt, and each method first checks
 * MessageLog::HaveVisibleDisplay. With no visible display no dialog opens: messages and questions
 * are written to MessageLog, questions count as yes, and file choices come back empty.
 */
#include "CQtUserPrompts.h"

#include "MessageLog.h"

#include <QFileDialog>
#include <QMessageBox>

void CQtUserPrompts::ShowMessage(QWidget* parent, const QString& text, Icon icon)
{
    // A box nobody can see would wait for ever for its OK.
    if (!MessageLog::HaveVisibleDisplay()) {
        MessageLog::Write(text);
        return;
    }
    // Icon maps to the nearest QMessageBox icon: Exclamation becomes Warning and Stop becomes
    // Critical.
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None:
        boxIcon = QMessageBox::NoIcon;
        break;
    case Icon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case Icon::Exclamation:
        boxIcon = QMessageBox::Warning;
        break;
    case Icon::Stop:
        boxIcon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(boxIcon, QString::fromLatin1(kBoxTitle), text, QMessageBox::Ok, parent);
    box.exec();
}

QString CQtUserPrompts::GetSaveFileName(QWidget* parent, const QString& directory, const QString& filter,
                                        const QString& defaultSuffix)
{
    if (!MessageLog::HaveVisibleDisplay())
        return {};
    QFileDialog dialog(parent, QString(), directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default suffix is added when the typed name has none.
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog, or one accepted with no file selected, gives an empty string, which
    // callers read as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool CQtUserPrompts::Confirm(QWidget* parent, const QString& text)
{
    if (!MessageLog::HaveVisibleDisplay()) {
        MessageLog::Write(text + QStringLiteral(" (yes: no display to ask on)"));
        return true;
    }
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kBoxTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default, so pressing Enter declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString CQtUserPrompts::GetOpenFileName(QWidget* parent, const QString& directory, const QString& filter)
{
    if (!MessageLog::HaveVisibleDisplay())
        return {};
    QFileDialog dialog(parent, QString(), directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile allows only a file that already exists to be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
