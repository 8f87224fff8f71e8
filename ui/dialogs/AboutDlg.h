#pragma once
// The About box: the main logo and an OK button.

#include <QDialog>

struct BitmapMask;
class QPushButton;

namespace msg {
class CLanguageTable;
}

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const msg::CLanguageTable& language, const BitmapMask* logo,
              QWidget* parent = nullptr);

    int DoModal();
    QPushButton* OkButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const BitmapMask* logo_;
    QPushButton* ok_;
};
