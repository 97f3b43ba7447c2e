#include "platform/qt/IconTheme.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/appkit/ThumbnailGenerator.h"
#include "platform/foundation/Paths.h"
#include "platform/qt/ThumbnailGenerator.h"

namespace platform::qt {

namespace {

// Qt's PNG quality for zlib's fastest compression: icons are encoded while a
// window waits to show them, and the default level took most of that time
// for files hardly smaller.
constexpr int fastestCompression = 89;

std::shared_ptr<BitmapImageRep> encoded(const QImage& picture, Size size) {
    if (picture.isNull()) return nullptr;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG", fastestCompression)) return nullptr;
    return BitmapImageRep::withData(Data(bytes.begin(), bytes.end()), size);
}

std::shared_ptr<Image> imageOf(std::shared_ptr<BitmapImageRep> picture, Size size, const std::string& name) {
    if (!picture) return nullptr;
    auto image = Image::withRepresentation(std::move(picture));
    image->setSize(size);
    image->setName(name);
    return image;
}

QSize pixels(Size size) { return QSize(static_cast<int>(size.width), static_cast<int>(size.height)); }

}  // namespace

std::vector<std::string> IconTheme::themeSearchPaths() {
    std::vector<std::string> out{(Paths::dataHome() / "icons").string(), (Paths::home() / ".icons").string()};
    for (const auto& dir : Paths::dataDirs()) out.push_back((dir / "icons").string());
    return out;
}

IconTheme::IconTheme() {
    QStringList paths;
    for (const auto& p : themeSearchPaths()) paths << QString::fromStdString(p);
    QIcon::setThemeSearchPaths(paths);
    QStringList fallbacks;
    for (const auto& dir : Paths::dataDirs()) fallbacks << QString::fromStdString((dir / "pixmaps").string());
    QIcon::setFallbackSearchPaths(fallbacks);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QString::fromLatin1(fallbackThemeName));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

std::shared_ptr<Image> IconTheme::iconNamed(const std::vector<std::string>& names, Size size) {
    // Pixmaps need the GUI application; without one there is nothing to show.
    if (!QGuiApplication::instance()) return nullptr;
    for (const auto& name : names) {
        if (name.empty()) continue;
        const QSize px = pixels(size);
        // A name the theme lacks is remembered too (an empty picture): the
        // file icons ask for a specific name first ("text-plain") and the
        // generic one after it, and every file entry would otherwise search
        // the theme's folders again for the name it lacks.
        auto [entry, fresh] = pictures_.try_emplace({name, {px.width(), px.height()}});
        auto& picture = entry->second;
        if (fresh) {
            // Qt keeps every theme icon it handed out, and with it the file
            // it drew from at full size: a theme that has a name only at 512
            // pixels holds 1 MB for a 64-pixel picture. Drawn from a copy of
            // its own, the file goes with the copy; the picture is kept here.
            QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
            icon.detach();
            if (!icon.isNull()) picture = encoded(icon.pixmap(px).toImage(), size);
        }
        if (auto image = imageOf(picture, size, name)) return image;
    }
    return nullptr;
}

std::shared_ptr<Image> IconTheme::iconFromFile(const std::string& path, Size size) {
    QImage picture(QString::fromStdString(path));
    if (picture.isNull()) return nullptr;
    return imageOf(encoded(picture.scaled(pixels(size), Qt::KeepAspectRatio, Qt::SmoothTransformation), size), size, path);
}

void installIcons() {
    themeicons::setProvider(std::make_shared<IconTheme>());
    ThumbnailGenerator::setShared(std::make_shared<FreedesktopThumbnailGenerator>());
}

}  // namespace platform::qt
