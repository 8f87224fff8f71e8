#pragma once
// Screenshots of windows, kept under <build>/artifacts/ui for people to look at.

#include <QDir>
#include <QWidget>

namespace uitest {

inline bool SaveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(ARTIFACT_DIR));
    return widget.grab().save(QStringLiteral(ARTIFACT_DIR "/") + name + QStringLiteral(".png"));
}

} // namespace uitest
