#pragma once
// The long-lived objects of the client that windows work with. The
// application object owns them; windows get this bundle of pointers.

struct BitmapMask;
class CMenuIconTable;
class QPixmap;

namespace msg {
class CLanguageTable;
class CMessageDb;
class CTcpIpClient;
}

struct AppObjects {
    const msg::CLanguageTable* language = nullptr;
    msg::CMessageDb* db = nullptr;
    msg::CTcpIpClient* gateway = nullptr;
    const CMenuIconTable* menuIcons = nullptr;
    const QPixmap* menuLogo = nullptr;
    const BitmapMask* mainLogo = nullptr;
};
