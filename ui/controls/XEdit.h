#pragma once
// An edit field that shows a grey italic prompt while it is empty and not
// focused. The prompt never counts as content: Text() reads empty while it
// shows. In password mode the prompt stays readable and typed characters
// are echoed as '*'.

#include <QLineEdit>

class CXEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CXEdit(QWidget* parent = nullptr);

    void SetPrompt(const QString& prompt);
    const QString& Prompt() const { return prompt_; }
    void SetPassword(bool password);
    bool IsPassword() const { return password_; }
    bool IsPromptShown() const { return promptShown_; }

    // The content: empty while the prompt shows.
    QString Text() const;
    // Sets the content; the prompt's own words (in any case) show the prompt.
    void SetText(const QString& text);

    void ShowPrompt();
    void HidePrompt();

    // COLORREF of the prompt's text.
    static constexpr uint32_t kPromptColour = 0x767977;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void UsePromptLook(bool prompt);

    QString prompt_;
    bool promptShown_ = true;
    bool password_ = false;
};
