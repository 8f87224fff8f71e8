#pragma once
// Edit fields that show a grey italic prompt while they are empty and not
// focused. Whether the prompt shows is a state of the field, never read from
// its text: the prompt is drawn as Qt's placeholder, so it is no content
// (Text() reads empty while it shows), a typed text equal to the prompt's
// words is the user's text, and a password field keeps its '*' echo for
// every text the user types while its prompt stays readable.
//
// CXEdit is the one-line field, CXTextEdit the multi-line one; both follow
// the rules of CPromptEdit.

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>

// The look of a field while its prompt shows or not.
void ApplyPromptLook(QWidget& edit, bool prompt);

inline QString EditContent(const QLineEdit& edit)
{
    return edit.text();
}
inline QString EditContent(const QPlainTextEdit& edit)
{
    return edit.toPlainText();
}
inline void SetEditContent(QLineEdit& edit, const QString& text)
{
    edit.setText(text);
}
inline void SetEditContent(QPlainTextEdit& edit, const QString& text)
{
    edit.setPlainText(text);
}

// The prompt rules over a Qt edit class: shown at the start, hidden on
// focus, shown again when the field is left empty, never shown over content.
template <typename Edit>
class CPromptEdit : public Edit {
public:
    // COLORREF of the prompt's text.
    static constexpr uint32_t kPromptColour = 0x767977;

    explicit CPromptEdit(QWidget* parent = nullptr) : Edit(parent) { Apply(); }

    void SetPrompt(const QString& prompt)
    {
        prompt_ = prompt;
        Apply();
    }
    const QString& Prompt() const { return prompt_; }
    bool IsPromptShown() const { return shown_; }

    // The content: empty while the prompt shows.
    QString Text() const { return EditContent(*this); }
    // Sets the content as it stands; an empty text shows the prompt unless the
    // field has the focus.
    void SetText(const QString& text)
    {
        SetEditContent(*this, text);
        if (text.isEmpty() && !this->hasFocus())
            ShowPrompt();
    }

    void ShowPrompt() { SetShown(true); }
    void HidePrompt() { SetShown(false); }

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        Edit::focusInEvent(e);
        if (shown_)
            HidePrompt();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        Edit::focusOutEvent(e);
        if (Text().isEmpty())
            ShowPrompt();
    }
    // Content that arrives by any way ends the prompt: it never shows over text.
    void OnContentChanged()
    {
        if (shown_ && !Text().isEmpty()) {
            shown_ = false;
            Apply();
        }
    }

private:
    void SetShown(bool shown)
    {
        shown_ = shown;
        this->clear();
        Apply();
    }
    void Apply()
    {
        this->setPlaceholderText(shown_ ? prompt_ : QString());
        ApplyPromptLook(*this, shown_);
    }

    QString prompt_;
    bool shown_ = true;
};

class CXEdit : public CPromptEdit<QLineEdit> {
    Q_OBJECT
public:
    explicit CXEdit(QWidget* parent = nullptr);

    // A password field echoes '*' for all it holds; only the prompt is readable.
    void SetPassword(bool password);
    bool IsPassword() const { return password_; }

private:
    bool password_ = false;
};

class CXTextEdit : public CPromptEdit<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit CXTextEdit(QWidget* parent = nullptr);
};
