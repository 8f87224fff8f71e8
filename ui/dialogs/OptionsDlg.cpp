#include "ui/dialogs/OptionsDlg.h"

#include "core/gateway/TcpIpClient.h"
#include "core/settings/AppSettings.h"
#include "ui/app/LangText.h"
#include "ui/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kOctet = QStringLiteral("(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)?");

} // namespace

COptionsDlg::COptionsDlg(const msg::CLanguageTable& language, msg::CTcpIpClient* gateway,
                         QWidget* parent)
    : CDialogA(parent), language_(language), gateway_(gateway)
{
    setWindowTitle(LangText(language, "DLG_OPTIONS_TITLE"));
    useProxy_ = new QCheckBox(LangText(language, "DLG_OPTIONS_USEPROXY"), this);
    group_ = new QGroupBox(LangText(language, "DLG_OPTIONS_LBL_PROXY"), this);
    addressLabel_ = new QLabel(LangText(language, "DLG_OPTIONS_LBL_ADDRESS"), group_);
    address_ = new QLineEdit(group_);
    address_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(kOctet + "(\\." + kOctet + "){0,3}"), address_));
    address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance("000.000.000.000") + 16);
    portLabel_ = new QLabel(LangText(language, "DLG_OPTIONS_LBL_PORT"), group_);
    portLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    port_ = new QSpinBox(group_);
    port_->setRange(0, 65535);
    // An empty port field stands for 0.
    port_->setSpecialValueText(QStringLiteral(" "));
    port_->setAlignment(Qt::AlignRight);
    bypass_ = new QCheckBox(LangText(language, "DLG_OPTIONS_LBL_BYPASS"), group_);
    ok_ = new QPushButton(LangText(language, "DLG_OPTIONS_BTN_OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(LangText(language, "DLG_OPTIONS_BTN_CANCEL"), this);

    auto* grid = new QGridLayout(group_);
    grid->addWidget(addressLabel_, 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->addWidget(portLabel_, 0, 2);
    grid->addWidget(port_, 0, 3);
    grid->addWidget(bypass_, 1, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(useProxy_);
    layout->addWidget(group_);
    layout->addLayout(buttons);

    connect(useProxy_, &QCheckBox::clicked, this, &COptionsDlg::EnableProxyControls);
    connect(ok_, &QPushButton::clicked, this, &COptionsDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<uint32_t> COptionsDlg::ParseAddress(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() > 4)
        return std::nullopt;
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t octet = 0;
        if (i < parts.size() && !parts[i].isEmpty()) {
            bool ok = false;
            octet = parts[i].toUInt(&ok);
            if (!ok || octet > 255)
                return std::nullopt;
        }
        address = address << 8 | octet;
    }
    return address;
}

QString COptionsDlg::AddressText(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24 & 0xFF)
        .arg(address >> 16 & 0xFF)
        .arg(address >> 8 & 0xFF)
        .arg(address & 0xFF);
}

void COptionsDlg::OnInitDialog()
{
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    useProxy_->setChecked(record.proxyAddress != 0);
    address_->setText(AddressText(record.proxyAddress));
    port_->setValue(record.proxyPort);
    bypass_->setChecked(record.bypassProxyLocal != 0);
    EnableProxyControls();
}

void COptionsDlg::EnableProxyControls()
{
    const bool on = useProxy_->isChecked();
    if (!on) {
        address_->setText(AddressText(0));
        port_->setValue(0);
    }
    for (QWidget* w : {static_cast<QWidget*>(address_), static_cast<QWidget*>(addressLabel_),
                       static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_),
                       static_cast<QWidget*>(bypass_)})
        w->setEnabled(on);
}

void COptionsDlg::OnOK()
{
    const bool on = useProxy_->isChecked();
    const auto address = on ? ParseAddress(address_->text()) : std::optional<uint32_t>(0);
    if (!address) {
        address_->setFocus();
        return;
    }
    port_->interpretText();
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    record.proxyAddress = *address;
    record.proxyPort = uint16_t(port_->value());
    record.bypassProxyLocal = bypass_->isChecked() ? 1 : 0;
    std::string error;
    if (!msg::WriteAppSettings(record, &error)) {
        CMessageBox::Show(this, LangText(language_, "DLG_OPTIONS_ERR_SAVE") + "\n" +
                                    QString::fromStdString(error),
                          CMessageBox::Icon::Error);
        return;
    }
    if (gateway_)
        gateway_->Configure(msg::ProxySettings{record.proxyAddress, record.proxyPort});
    accept();
}
