#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

namespace tolvex::testing {

// Stands in for the browser: TOLVEX_URL_OPENER points at a script that appends each address
// it is given to a file.
class UrlOpenerRecorder {
public:
    UrlOpenerRecorder() {
        script_ = dir_.filePath("opener.sh");
        log_ = dir_.filePath("opened.txt");
        QFile file(script_);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log_).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("TOLVEX_URL_OPENER", script_.toLocal8Bit().constData(), 1);
    }
    ~UrlOpenerRecorder() { unsetenv("TOLVEX_URL_OPENER"); }

    QStringList opened() const {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QString script_;
    QString log_;
};

} // namespace tolvex::testing
