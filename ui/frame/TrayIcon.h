#pragma once
// The main window's icon in the notification area: its tip, balloon tips,
// and the menu with Open (the default, also on a double click) and Remove.
// The menu's captions are language keys, as every menu's are: TranslateTexts
// puts in the language's words.
// Desktops without a notification area get no icon; IsAvailable() tells the
// window so that it never hides itself where it could not be brought back.

#include <QObject>
#include <QString>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace msg {
class CLanguageTable;
}

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kOpenCommand = 39011;
    static constexpr int kRemoveCommand = 39012;

    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    static bool IsAvailable();

    // The menu's texts from the language table.
    void TranslateTexts(const msg::CLanguageTable& language);

    // Shows the icon, or removes it for a null icon.
    bool SetIcon(const QIcon& icon);
    bool IsShown() const;
    // Tip texts are cut to 127 characters.
    void SetTip(const QString& tip);
    QString Tip() const;
    // Balloon texts are cut to 255 characters, titles to 63. False when no
    // icon is shown.
    bool ShowBalloon(const QString& text, const QString& title);

    QMenu* Menu() const { return menu_; }
    QAction* OpenAction() const { return open_; }
    QAction* RemoveAction() const { return remove_; }

signals:
    void OpenRequested();
    void RemoveRequested();

private:
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    QAction* open_;
    QAction* remove_;
};
