#pragma once
// A transparent label whose text colour follows a type number:
// 1 blue, 2 red, 3 white, anything else black.

#include <QLabel>

class CInfoStatic : public QLabel {
    Q_OBJECT
public:
    explicit CInfoStatic(QWidget* parent = nullptr);

    int Type() const { return type_; }
    void SetType(int type);
    // The COLORREF of the text for a type.
    static uint32_t TypeColour(int type);

private:
    int type_ = 0;
};

// Repaints the part of the parent that a transparent window covers, so that
// text drawn there before a change does not stay behind. Nothing happens when
// the window shows no text.
void InvalidateUnderWindow(QWidget* window);
