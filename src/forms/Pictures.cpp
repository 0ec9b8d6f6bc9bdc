/*
 * Draws the compiled-in SVG pictures into pixmaps on demand and keeps one pixmap per name; the
 * first draw registers the resources and the substitute fonts, which is why the icon and name
 * helpers draw a picture before they look at the resource folder.
 */
#include "forms/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "forms/QtPlatform.h"

// Q_INIT_RESOURCE has to be used outside any namespace, so it is wrapped here.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace tolvex::forms {
namespace {

QPixmap render(const QString& name, qreal ratio) {
    // Runs once per process, before the first file is read.
    static bool initialised = false;
    if (!initialised) {
        initPictureResources();
        installKoreanFonts();
        initialised = true;
    }
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    // An unknown name or an unreadable file gives a null pixmap.
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    // The pixmap holds device pixels and the ratio keeps its logical size: a 107x25 picture at
    // ratio 2 is 214x50 pixels that paint as 107x25.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace

QPixmap picture(const QString& name) {
    // One pixmap per name, so that a control showing it can be compared by its key.
    static QHash<QString, QPixmap> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    // The ratio is the one in force at a name's first request; without a GUI application it is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QPixmap pixmap = render(name, ratio);
    // Null results are stored too, so an unknown name is rendered only once.
    cache.insert(name, pixmap);
    return pixmap;
}

QIcon pictureIcon(const QString& name) {
    QIcon icon;
    const QString path = QStringLiteral(":/pictures/%1.svg").arg(name);
    picture(name); // makes sure the resources are in
    // An unknown name gives an empty icon.
    if (QFile::exists(path))
        icon.addFile(path);
    return icon;
}

QStringList pictureNames() {
    picture(QStringLiteral("program_icon")); // makes sure the resources are in
    QStringList names;
    for (const QFileInfo& file : QDir(QStringLiteral(":/pictures")).entryInfoList({"*.svg"}))
        names << file.completeBaseName();
    return names;
}

QIcon programIcon() {
    return pictureIcon(QStringLiteral("program_icon"));
}

} // namespace tolvex::forms
