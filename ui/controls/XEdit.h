#pragma once
// Edit fields that show a grey italic prompt while they are empty and not
// focused. Whether the prompt shows is a state of the field, never read from
// its text: the prompt is drawn as Qt's placeholder, so it is no content
// (Text() reads empty while it shows), a typed text equal to the prompt's
// words is the user's text, and a password field keeps its '*' echo for
// every text the user types while its prompt stays readable.
//
// CXEdit is the one-line field, CXTextEdit the multi-line one; both follow
// the rules of CPromptState.

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>

// The prompt rules shared by the one-line and the multi-line field: shown at
// the start, hidden on focus, shown again when the field is left empty, and
// never shown over content.
class CPromptState {
public:
    // COLORREF of the prompt's text.
    static constexpr uint32_t kPromptColour = 0x767977;

    explicit CPromptState(QWidget& edit) : edit_(edit) {}

    bool IsShown() const { return shown_; }
    const QString& Prompt() const { return prompt_; }
    void SetPrompt(const QString& prompt);
    // Called by the field with its placeholder setter after each change of state.
    template <typename Edit>
    void Apply(Edit& edit) const
    {
        edit.setPlaceholderText(shown_ ? prompt_ : QString());
        Look(shown_);
    }
    void SetShown(bool shown) { shown_ = shown; }

private:
    void Look(bool prompt) const;

    QWidget& edit_;
    QString prompt_;
    bool shown_ = true;
};

class CXEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr uint32_t kPromptColour = CPromptState::kPromptColour;

    explicit CXEdit(QWidget* parent = nullptr);

    void SetPrompt(const QString& prompt);
    const QString& Prompt() const { return state_.Prompt(); }
    // A password field echoes '*' for all it holds; only the prompt is readable.
    void SetPassword(bool password);
    bool IsPassword() const { return password_; }
    bool IsPromptShown() const { return state_.IsShown(); }

    // The content: empty while the prompt shows.
    QString Text() const { return text(); }
    // Sets the content as it stands; an empty text shows the prompt unless the
    // field has the focus.
    void SetText(const QString& text);

    void ShowPrompt();
    void HidePrompt();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OnTextChanged(const QString& text);

    CPromptState state_;
    bool password_ = false;
};

class CXTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CXTextEdit(QWidget* parent = nullptr);

    void SetPrompt(const QString& prompt);
    const QString& Prompt() const { return state_.Prompt(); }
    bool IsPromptShown() const { return state_.IsShown(); }

    // The content: empty while the prompt shows.
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text);

    void ShowPrompt();
    void HidePrompt();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OnTextChanged();

    CPromptState state_;
};
