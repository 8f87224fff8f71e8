/*
 * Accepts only a strictly parsed http or https address with a host, the scheme compared in lower
 * case, and opens no other kind of address.
 */
#include "ui/base/WebAddress.h"

#include <QDesktopServices>
#include <QUrl>

bool IsWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool OpenWebAddress(const QString& address)
{
    if (!IsWebAddress(address))
        return false;
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}
