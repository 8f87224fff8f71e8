/*
 * Builds the proxy settings dialog and moves the proxy part of the stored settings record between
 * the record, the controls and the gateway client. OnInitDialog reads the record into the
 * controls, and the proxy check box enables and greys the group through EnableProxyControls. OnOK
 * checks the address and port text with the static parsers; any refusal goes through Refuse, which
 * leaves the dialog open. Only when both pass does it read the record again, overwrite the three
 * proxy fields, write the record and pass the new address and port to the gateway client before
 * accepting.
 */
#include "ui/dialogs/OptionsDlg.h"

#include "core/gateway/TcpIpClient.h"
#include "core/settings/AppSettings.h"
#include "ui/base/LangText.h"
#include "ui/controls/SpinEdit.h"
#include "ui/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kAddressLength = 15;   // 255.255.255.255
constexpr int kPortLength = 5;       // 65535
constexpr int kMaxPort = 65535;

// A run of 1 to maxDigits ASCII digits as a number; nullopt for anything else.
std::optional<uint32_t> DecimalDigits(const QString& text, int maxDigits)
{
    // The length cap bounds the value: with at most 5 digits the largest run is 99999, so the
    // arithmetic below cannot overflow a uint32_t.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t value = 0;
    for (QChar c : text) {
        // Any character outside '0' to '9' refuses the whole run, including a sign, a space or a
        // digit from another script.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Leading zeros are accepted: "042" gives 42.
        value = value * 10 + uint32_t(c.unicode() - u'0');
    }
    return value;
}

} // namespace

COptionsDlg::COptionsDlg(const msg::CLanguageTable& language, msg::CTcpIpClient* gateway,
                         QWidget* parent)
    : CDialogA(parent), language_(language), gateway_(gateway)
{
    setWindowTitle(LangText(language, "DLG_OPTIONS_TITLE"));
    useProxy_ = new QCheckBox(LangText(language, "DLG_OPTIONS_USEPROXY"), this);
    group_ = new QGroupBox(LangText(language, "DLG_OPTIONS_LBL_PROXY"), this);
    addressLabel_ = new QLabel(LangText(language, "DLG_OPTIONS_LBL_ADDRESS"), group_);
    // No validator: it would drop or change what the user typed; OK checks
    // the text and says what is wrong.
    address_ = new QLineEdit(group_);
    address_->setMaxLength(kAddressLength);
    address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance("000.000.000.000") + 16);
    portLabel_ = new QLabel(LangText(language, "DLG_OPTIONS_LBL_PORT"), group_);
    portLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    port_ = new CSpinEdit(kMaxPort, kPortLength, group_);
    // The extra scroll-bar extent leaves room for the spin edit's up-down arrows next to six
    // digits.
    port_->setMinimumWidth(port_->fontMetrics().horizontalAdvance("000000") + 16 +
                           port_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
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

QLineEdit* COptionsDlg::PortEdit() const
{
    return port_->Edit();
}

std::optional<uint32_t> COptionsDlg::ParseAddress(const QString& text)
{
    // Only surrounding spaces are trimmed. "1.2.3" gives three parts and "1.2.3.4." gives five
    // with an empty last part, so both fail here.
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    uint32_t address = 0;
    for (const QString& part : parts) {
        const auto octet = DecimalDigits(part, 3);
        if (!octet || *octet > 255)
            return std::nullopt;
        address = address << 8 | *octet;
    }
    return address;
}

QString COptionsDlg::AddressText(uint32_t address)
{
    if (address == 0)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24 & 0xFF)
        .arg(address >> 16 & 0xFF)
        .arg(address >> 8 & 0xFF)
        .arg(address & 0xFF);
}

std::optional<uint16_t> COptionsDlg::ParsePort(const QString& text)
{
    const QString t = text.trimmed();
    // An empty port reads as 0. OnOK refuses that only while the proxy is on.
    if (t.isEmpty())
        return uint16_t(0);
    const auto port = DecimalDigits(t, kPortLength);
    // Up to 5 digits pass DecimalDigits, so a value such as 70000 is caught by the range check
    // here.
    if (!port || *port > kMaxPort)
        return std::nullopt;
    return uint16_t(*port);
}

void COptionsDlg::OnInitDialog()
{
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    // The proxy counts as on exactly when a nonzero address is stored.
    useProxy_->setChecked(record.proxyAddress != 0);
    address_->setText(AddressText(record.proxyAddress));
    port_->setText(QString::number(record.proxyPort));
    bypass_->setChecked(record.bypassProxyLocal != 0);
    // This runs after the fields are filled, so with the proxy off the stored port text is cleared
    // and the group is greyed.
    EnableProxyControls();
}

void COptionsDlg::EnableProxyControls()
{
    const bool on = useProxy_->isChecked();
    // With the fields cleared, OnOK stores address 0 and, through the empty port text, port 0.
    if (!on) {
        address_->clear();
        port_->clear();
    }
    for (QWidget* w : {static_cast<QWidget*>(address_), static_cast<QWidget*>(addressLabel_),
                       static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_),
                       static_cast<QWidget*>(bypass_)})
        w->setEnabled(on);
}

void COptionsDlg::Refuse(QLineEdit* field, const char* key)
{
    // The field's text is left as typed and selected, so the user can correct it or type over it.
    CMessageBox::Show(this, LangText(language_, key), CMessageBox::Icon::Warning);
    field->setFocus();
    field->selectAll();
}

void COptionsDlg::OnOK()
{
    const bool on = useProxy_->isChecked();
    // This starts at 0, so with the proxy off the record stores 0, which means no proxy.
    std::optional<uint32_t> address = 0;
    if (on) {
        if (address_->text().trimmed().isEmpty())
            return Refuse(address_, "DLG_OPTIONS_ERR_NOADDRESS");
        address = ParseAddress(address_->text());
        if (!address)
            return Refuse(address_, "DLG_OPTIONS_ERR_ADDRESS");
        // Address 0 means "no proxy" in the record: it cannot name one.
        if (*address == 0)
            return Refuse(address_, "DLG_OPTIONS_ERR_NOADDRESS");
    }
    const auto port = ParsePort(port_->text());
    // No proxy listens on port 0: a connection to it fails on every exchange.
    if (!port || (on && *port == 0))
        return Refuse(port_->Edit(), "DLG_OPTIONS_ERR_PORT");
    // The record is read again so its other settings keep their stored values; only the three
    // proxy fields below are replaced.
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    record.proxyAddress = *address;
    record.proxyPort = *port;
    record.bypassProxyLocal = bypass_->isChecked() ? 1 : 0;
    std::string error;
    // When the write fails, the dialog stays open and the gateway client keeps its old proxy.
    if (!msg::WriteAppSettings(record, &error)) {
        CMessageBox::Show(this, LangText(language_, "DLG_OPTIONS_ERR_SAVE") + "\n" +
                                    QString::fromStdString(error),
                          CMessageBox::Icon::Error);
        return;
    }
    // Without a gateway client the settings are only stored.
    if (gateway_)
        gateway_->Configure(msg::ProxySettings{record.proxyAddress, record.proxyPort});
    accept();
}
