#include "ui/controls/XEdit.h"

#include "ui/controls/Colorref.h"

CXEdit::CXEdit(QWidget* parent) : QLineEdit(parent)
{
    ShowPrompt();
}

void CXEdit::SetPrompt(const QString& prompt)
{
    prompt_ = prompt;
    if (promptShown_)
        ShowPrompt();
}

void CXEdit::SetPassword(bool password)
{
    password_ = password;
    // The echo character is '*' whatever the style would choose.
    setStyleSheet(password ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }")
                           : QString());
    UsePromptLook(promptShown_);
}

QString CXEdit::Text() const
{
    return promptShown_ ? QString() : text();
}

void CXEdit::SetText(const QString& text)
{
    promptShown_ = !prompt_.isEmpty() && text.compare(prompt_, Qt::CaseInsensitive) == 0;
    UsePromptLook(promptShown_);
    setText(text);
}

void CXEdit::ShowPrompt()
{
    promptShown_ = true;
    UsePromptLook(true);
    setText(prompt_);
    end(false);
}

void CXEdit::HidePrompt()
{
    promptShown_ = false;
    UsePromptLook(false);
    clear();
    end(false);
}

void CXEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (promptShown_)
        HidePrompt();
}

void CXEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (text().isEmpty())
        ShowPrompt();
    else if (!promptShown_ && !prompt_.isEmpty() && text().compare(prompt_, Qt::CaseInsensitive) == 0)
        SetText(text());
}

void CXEdit::UsePromptLook(bool prompt)
{
    QFont f = font();
    f.setItalic(prompt);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Text, prompt ? ColorFromColorref(kPromptColour)
                                      : QPalette().color(QPalette::Text));
    setPalette(p);
    setEchoMode(password_ && !prompt ? QLineEdit::Password : QLineEdit::Normal);
}
