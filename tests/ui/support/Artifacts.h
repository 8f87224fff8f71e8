#pragma once
// Screenshots of windows, kept under <build>/artifacts/ui for people to look at.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

namespace uitest {

inline bool SaveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(ARTIFACT_DIR));
    // Pending layouts first (a toolbar places its buttons on one), so the
    // picture is what the user would see; no other event runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget.grab().save(QStringLiteral(ARTIFACT_DIR "/") + name + QStringLiteral(".png"));
}

} // namespace uitest
