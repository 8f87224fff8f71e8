#pragma once
// The maker's logo at the right end of the menu bar: a gradient from the
// menu bar's colour into the colour of the language text
// RGB_BKG_MENU_BITMAP, then solid orange with the menu logo on it. A click
// opens the home page of the language texts.

#include <QColor>
#include <QWidget>

#include <optional>

class QPixmap;

namespace msg {
class CLanguageTable;
}

class CMenuLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCommand = 32900;
    static constexpr int kGradientWidth = 52;
    static constexpr uint32_t kBackground = 0x00007FFF;   // COLORREF

    CMenuLogo(const QPixmap* logo, const msg::CLanguageTable* language, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // "RGB(r, g, b" with three numbers from 0 to 255 (blanks around the
    // commas optional, anything after the third number ignored); nullopt for
    // anything else.
    static std::optional<QColor> ParseRgbText(const QString& text);
    // The colour at the end of the gradient: the language text's, else the
    // menu bar's own colour.
    QColor GradientColour() const;

    // Opens the home page when its text is a web address; false otherwise.
    bool OnHomePage();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QColor MenuBarColour() const;

    const QPixmap* logo_;
    const msg::CLanguageTable* language_;
};
