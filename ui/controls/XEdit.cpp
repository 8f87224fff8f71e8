#include "ui/controls/XEdit.h"

#include "ui/controls/Colorref.h"

void CPromptState::SetPrompt(const QString& prompt)
{
    prompt_ = prompt;
}

void CPromptState::Look(bool prompt) const
{
    QFont f = edit_.font();
    f.setItalic(prompt);
    edit_.setFont(f);
    QPalette p = edit_.palette();
    p.setColor(QPalette::PlaceholderText, ColorFromColorref(kPromptColour));
    edit_.setPalette(p);
}

// ---- one line ----

CXEdit::CXEdit(QWidget* parent) : QLineEdit(parent), state_(*this)
{
    connect(this, &QLineEdit::textChanged, this, &CXEdit::OnTextChanged);
    state_.Apply(*this);
}

void CXEdit::SetPrompt(const QString& prompt)
{
    state_.SetPrompt(prompt);
    state_.Apply(*this);
}

void CXEdit::SetPassword(bool password)
{
    password_ = password;
    // The echo character is '*' whatever the style would choose.
    setStyleSheet(password ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }")
                           : QString());
    setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void CXEdit::SetText(const QString& text)
{
    setText(text);
    if (text.isEmpty() && !hasFocus())
        ShowPrompt();
}

void CXEdit::ShowPrompt()
{
    state_.SetShown(true);
    clear();
    state_.Apply(*this);
}

void CXEdit::HidePrompt()
{
    state_.SetShown(false);
    clear();
    state_.Apply(*this);
}

void CXEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (state_.IsShown())
        HidePrompt();
}

void CXEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (text().isEmpty())
        ShowPrompt();
}

void CXEdit::OnTextChanged(const QString& text)
{
    // Content that arrives by any way ends the prompt: it never shows over text.
    if (!text.isEmpty() && state_.IsShown()) {
        state_.SetShown(false);
        state_.Apply(*this);
    }
}

// ---- several lines ----

CXTextEdit::CXTextEdit(QWidget* parent) : QPlainTextEdit(parent), state_(*this)
{
    connect(this, &QPlainTextEdit::textChanged, this, &CXTextEdit::OnTextChanged);
    state_.Apply(*this);
}

void CXTextEdit::SetPrompt(const QString& prompt)
{
    state_.SetPrompt(prompt);
    state_.Apply(*this);
}

void CXTextEdit::SetText(const QString& text)
{
    setPlainText(text);
    if (text.isEmpty() && !hasFocus())
        ShowPrompt();
}

void CXTextEdit::ShowPrompt()
{
    state_.SetShown(true);
    clear();
    state_.Apply(*this);
}

void CXTextEdit::HidePrompt()
{
    state_.SetShown(false);
    clear();
    state_.Apply(*this);
}

void CXTextEdit::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    if (state_.IsShown())
        HidePrompt();
}

void CXTextEdit::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    if (document()->isEmpty())
        ShowPrompt();
}

void CXTextEdit::OnTextChanged()
{
    if (!document()->isEmpty() && state_.IsShown()) {
        state_.SetShown(false);
        state_.Apply(*this);
    }
}
