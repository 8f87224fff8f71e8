#pragma once
// The proxy through which the gateway client reaches the gateway: on or off,
// its IPv4 address and port, and a bypass switch for local connections
// (stored and shown only). The port is a digits-only edit with up-down arrows.
// OK stores them in the settings record and makes
// the gateway client take them at once. Input that does not fit (an address
// that is not four numbers up to 255, a port above 65535, no address with the
// proxy on) is refused with a message naming the field: the dialog stays open
// and the text stays as the user typed it.

#include "ui/dialogs/DialogA.h"

#include <cstdint>
#include <optional>

class CSpinEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace msg {
class CLanguageTable;
class CTcpIpClient;
}

class COptionsDlg : public CDialogA {
    Q_OBJECT
public:
    COptionsDlg(const msg::CLanguageTable& language, msg::CTcpIpClient* gateway,
                QWidget* parent = nullptr);

    QCheckBox* UseProxyBox() const { return useProxy_; }
    QLineEdit* AddressEdit() const { return address_; }
    QLineEdit* PortEdit() const;
    CSpinEdit* PortSpin() const { return port_; }
    QCheckBox* BypassBox() const { return bypass_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Dotted IPv4 text ("192.168.1.10") to host byte order: exactly four
    // numbers from 0 to 255. Nullopt for anything else.
    static std::optional<uint32_t> ParseAddress(const QString& text);
    // Empty for 0 (no proxy).
    static QString AddressText(uint32_t address);
    // Decimal port text: the empty text is 0; nullopt for anything but digits
    // up to 65535.
    static std::optional<uint16_t> ParsePort(const QString& text);

protected:
    void OnInitDialog() override;

private:
    void EnableProxyControls();
    void OnOK();
    void Refuse(QLineEdit* field, const char* key);

    const msg::CLanguageTable& language_;
    msg::CTcpIpClient* gateway_;
    QCheckBox* useProxy_;
    QGroupBox* group_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QLabel* portLabel_;
    CSpinEdit* port_;
    QCheckBox* bypass_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
