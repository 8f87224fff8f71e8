/*
 * Implements the prompt look and the two concrete prompt edits, which forward their class's
 * textChanged signal to OnContentChanged.
 */
#include "ui/controls/XEdit.h"

#include "ui/base/Colorref.h"

void ApplyPromptLook(QWidget& edit, bool prompt)
{
    QFont f = edit.font();
    f.setItalic(prompt);
    edit.setFont(f);
    QPalette p = edit.palette();
    // The placeholder colour is set whether or not the prompt shows; only the italic follows the
    // state.
    p.setColor(QPalette::PlaceholderText, ColorFromColorref(CPromptEdit<QLineEdit>::kPromptColour));
    edit.setPalette(p);
}

CXEdit::CXEdit(QWidget* parent) : CPromptEdit<QLineEdit>(parent)
{
    // textChanged also fires for setText, so content set by code ends the prompt too.
    connect(this, &QLineEdit::textChanged, this, [this] { OnContentChanged(); });
}

void CXEdit::SetPassword(bool password)
{
    password_ = password;
    // The echo character is '*' whatever the style would choose.
    setStyleSheet(password ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }")
                           : QString());
    setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

CXTextEdit::CXTextEdit(QWidget* parent) : CPromptEdit<QPlainTextEdit>(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] { OnContentChanged(); });
}
