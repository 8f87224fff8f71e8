#pragma once
// An edit field held to one rectangle of its parent: whoever moves or sizes
// it, it goes back there. It serves as the in-place cell editor of lists.

#include <QLineEdit>
#include <QRect>

class CLEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CLEdit(QWidget* parent = nullptr);

    // The rectangle in parent coordinates; an empty rectangle frees the window.
    void SetRect(const QRect& rect);
    QRect Rect() const { return rect_; }

protected:
    bool event(QEvent* e) override;

private:
    void HoldPlace();

    QRect rect_;
};
