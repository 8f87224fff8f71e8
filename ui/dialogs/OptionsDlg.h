#pragma once
// The proxy through which the gateway client reaches the gateway: on or off,
// its IPv4 address and port, and a bypass switch for local connections
// (stored and shown only). OK stores them in the settings record and makes
// the gateway client take them at once.

#include "ui/dialogs/DialogA.h"

#include <cstdint>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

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
    QSpinBox* PortEdit() const { return port_; }
    QCheckBox* BypassBox() const { return bypass_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Dotted IPv4 text to host byte order; empty fields read as 0, as an
    // address control gives them. Nullopt for anything else.
    static std::optional<uint32_t> ParseAddress(const QString& text);
    static QString AddressText(uint32_t address);

protected:
    void OnInitDialog() override;

private:
    void EnableProxyControls();
    void OnOK();

    const msg::CLanguageTable& language_;
    msg::CTcpIpClient* gateway_;
    QCheckBox* useProxy_;
    QGroupBox* group_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QLabel* portLabel_;
    QSpinBox* port_;
    QCheckBox* bypass_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
