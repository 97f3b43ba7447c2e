#include "platform/qt/IconTheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <cmath>
#include <cstring>

#include "platform/appkit/ThumbnailGenerator.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DiskLook.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TimelyLooks.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/ThumbnailGenerator.h"

namespace platform::qt {

namespace {

std::shared_ptr<BitmapImageRep> pixelsOf(const QImage& picture, Size size) {
    if (picture.isNull()) return nullptr;
    const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto row = static_cast<std::size_t>(drawn.width()) * 4;
    BitmapImageRep::Pixels pixels{drawn.width(), drawn.height(), Data(row * static_cast<std::size_t>(drawn.height()))};
    for (int y = 0; y < drawn.height(); ++y)
        std::memcpy(pixels.bytes.data() + row * static_cast<std::size_t>(y), drawn.constScanLine(y), row);
    return BitmapImageRep::withPixels(std::move(pixels), size);
}

std::shared_ptr<Image> imageOf(std::shared_ptr<BitmapImageRep> picture, Size size, const std::string& name) {
    if (!picture) return nullptr;
    auto image = Image::withRepresentation(std::move(picture));
    image->setSize(size);
    image->setName(name);
    return image;
}

QSize pixels(Size size, double pixelsPerPoint) {
    return QSize(static_cast<int>(std::ceil(size.width * pixelsPerPoint - 1e-6)),
                 static_cast<int>(std::ceil(size.height * pixelsPerPoint - 1e-6)));
}

// The picture of a theme's file for `px`: a drawing (SVG) drawn at that
// size, a larger bitmap scaled down to it; a smaller bitmap is left as it is
// (drawing it scales it up all the same, and it takes less room as it is).
// The file is read whole first, between `readingFile(true)` and
// `readingFile(false)`: only that waits for the disk.
QByteArray readWhole(const std::string& file, const std::function<void(bool)>& readingFile) {
    if (readingFile) readingFile(true);
    disklook::willLook(file);
    QByteArray bytes = pictureFileBytes(file);
    if (readingFile) readingFile(false);
    return bytes;
}

QImage picture(const std::string& file, QSize px, const std::function<void(bool)>& readingFile) {
    QByteArray bytes = readWhole(file, readingFile);
    if (!readableWithoutOtherFiles(bytes)) return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(QString::fromStdString(file)).suffix().toLatin1());
    const QSize natural = reader.size();
    const bool drawing = file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0;
    if (natural.isValid() && !natural.isEmpty() &&
        (drawing || natural.width() > px.width() || natural.height() > px.height()))
        reader.setScaledSize(fittedWithin(natural, px));
    return reader.read();
}

// What `make` makes on a worker, for the main thread, which does not wait
// for a disk that does not answer: `make` tells through its argument when a
// file's reading begins and ends, and a reading that takes longer than the
// answer time leaves the main thread without the picture, `*unanswered`
// set (its caller shows a stand-in, and a later look-up has it). The wait
// for a worker to begin is not the disk's.
std::shared_ptr<Image> madeOnAWorker(std::function<std::shared_ptr<Image>(const std::function<void(bool)>&)> make,
                                     bool* unanswered = nullptr) {
    struct Making {
        std::mutex m;
        std::condition_variable changed;
        bool finished = false;
        // Whether a file is being read, and since when.
        std::optional<std::chrono::steady_clock::time_point> readingSince;
        std::shared_ptr<Image> image;
    };
    const auto making = std::make_shared<Making>();
    dispatch::Queue::global()->async([make = std::move(make), making] {
        auto image = make([&making](bool reading) {
            {
                std::lock_guard lock(making->m);
                making->readingSince = reading ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
            }
            making->changed.notify_all();
        });
        {
            std::lock_guard lock(making->m);
            making->image = std::move(image);
            making->finished = true;
        }
        making->changed.notify_all();
    });
    std::unique_lock lock(making->m);
    while (!making->finished) {
        if (!making->readingSince) {
            making->changed.wait(lock);
            continue;
        }
        const auto deadline = *making->readingSince + folderAnswerTime;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (unanswered) *unanswered = true;
            return nullptr;
        }
        making->changed.wait_until(lock, deadline);
    }
    return making->image;
}

}  // namespace

std::vector<std::string> IconTheme::themeSearchPaths() {
    std::vector<std::string> out{(Paths::dataHome() / "icons").string(), (Paths::home() / ".icons").string()};
    for (const auto& dir : Paths::dataDirs()) out.push_back((dir / "icons").string());
    return out;
}

double IconTheme::screensPixelsPerPoint() {
    double most = 1;
    if (qGuiApp)
        for (const QScreen* screen : QGuiApplication::screens()) most = std::max(most, screen->devicePixelRatio());
    return most;
}

IconTheme::IconTheme(double pixelsPerPoint) : pixelsPerPoint_(std::max(1.0, pixelsPerPoint)) {
    QStringList paths;
    for (const auto& p : themeSearchPaths()) paths << QString::fromStdString(p);
    QIcon::setThemeSearchPaths(paths);
    QStringList fallbacks;
    for (const auto& dir : Paths::dataDirs()) fallbacks << QString::fromStdString((dir / "pixmaps").string());
    QIcon::setFallbackSearchPaths(fallbacks);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    // The desktop's theme if it is installed, else the program's own. A
    // theme named but not installed counts as none: Qt names Breeze for a
    // KDE session whatever is there, and a setting may outlive its theme.
    // Only hicolor would be left, which has none of the symbols the sidebar
    // and the tags show, and every one of them would be the same stand-in.
    // Whether it is installed is found out by the worker that reads the
    // index: a data folder that does not answer must not hold the start.
    std::vector<std::string> wanted;
    if (const QString desktops = QIcon::themeName(); !desktops.isEmpty() && desktops != QLatin1String("hicolor"))
        wanted.push_back(desktops.toStdString());
    wanted.push_back(fallbackThemeName);
    std::vector<std::string> unthemed;
    for (const auto& folder : fallbacks) unthemed.push_back(folder.toStdString());
    // Qt's own loader (the file dialog) takes the theme the index took,
    // on the main thread where it lives.
    auto told = std::make_shared<std::weak_ptr<const IconThemeIndex>>();
    index_ = std::make_shared<IconThemeIndex>(std::move(wanted), themeSearchPaths(), std::move(unthemed), [told] {
        const auto index = told->lock();
        if (!index) return;
        dispatch::Queue::main()->async([theme = QString::fromStdString(index->theme())] {
            if (QIcon::themeName() != theme) QIcon::setThemeName(theme);
        });
    });
    *told = index_;
    // Read while the start goes on: the first showing needs it at once.
    dispatch::Queue::global()->async([index = index_] { index->build(); });
}

std::shared_ptr<Image> IconTheme::iconNamed(const std::vector<std::string>& names, Size size, bool* unanswered) {
    if (unanswered) *unanswered = false;
    // Pictures are drawn with the GUI application's image readers; without
    // one there is nothing to show.
    if (!QGuiApplication::instance()) return nullptr;
    if (!dispatch::isMainThread()) return iconOf(names, size, nullptr, {});
    // The main thread does not wait for a folder that does not answer: its
    // icon comes with a later look-up. So it waits for the index only while
    // it is being read; a picture made already is answered at once, and one
    // to be made is made on a worker and waited for, but its file only for
    // the answer time: a theme's folder may stop answering after the index
    // was read.
    if (!index_->readWithin(folderAnswerTime)) {
        if (unanswered) *unanswered = true;
        return nullptr;
    }
    bool toBeMade = false;
    if (auto image = iconOf(names, size, &toBeMade, {}); image || !toBeMade) return image;
    const auto self = weak_from_this().lock();
    if (!self) return iconOf(names, size, nullptr, {});
    return madeOnAWorker(
        [self, names, size](const std::function<void(bool)>& readingFile) {
            return self->iconOf(names, size, nullptr, readingFile);
        },
        unanswered);
}

std::shared_ptr<Image> IconTheme::iconOf(const std::vector<std::string>& names, Size size, bool* toBeMade,
                                         const std::function<void(bool)>& readingFile) {
    const QSize px = pixels(size, pixelsPerPoint_);
    for (const auto& name : names) {
        if (name.empty()) continue;
        const auto key = std::make_pair(name, std::make_pair(px.width(), px.height()));
        std::shared_ptr<BitmapImageRep> made;
        {
            std::lock_guard lock(picturesMutex_);
            forgetLacksIfReadAgain();
            if (const auto it = pictures_.find(key); it != pictures_.end()) {
                if (auto image = imageOf(it->second, size, name)) return image;
                continue;
            }
        }
        if (toBeMade) {
            *toBeMade = true;
            return nullptr;
        }
        // Made outside the lock: a showing asking for another picture does
        // not wait for this one. Two threads making the same keep the first.
        const std::string file = index_->fileOf(name, std::max(px.width(), px.height()));
        if (!file.empty()) made = pixelsOf(picture(file, px, readingFile), size);
        // A name the theme lacks is remembered too (an empty picture): the
        // file icons ask for a specific name first ("text-plain") and the
        // generic one after it, and every file entry would otherwise search
        // for the name it lacks again.
        std::shared_ptr<BitmapImageRep> kept;
        {
            std::lock_guard lock(picturesMutex_);
            kept = pictures_.try_emplace(key, std::move(made)).first->second;
        }
        if (auto image = imageOf(kept, size, name)) return image;
    }
    return nullptr;
}

std::shared_ptr<Image> IconTheme::iconFromFile(const std::string& path, Size size) {
    const auto read = [path, size, px = pixels(size, pixelsPerPoint_)](const std::function<void(bool)>& readingFile) {
        // Decoded at the size shown: a large picture read whole would
        // need more memory than the reader allows, and took long besides.
        const QImage decoded = picture(path, px, readingFile);
        if (decoded.isNull()) return std::shared_ptr<Image>();
        return imageOf(pixelsOf(decoded.scaled(px, Qt::KeepAspectRatio, Qt::SmoothTransformation), size), size, path);
    };
    if (!dispatch::isMainThread()) return read({});
    // The file a desktop entry names may lie on a disk that does not answer
    // (a network volume, a disk asleep): as a theme's picture, it is read on
    // a worker and waited for only while its disk answers.
    return madeOnAWorker(read);
}

bool IconTheme::lookForChanges() {
    if (!index_->readAgainIfChanged()) return false;
    std::lock_guard lock(picturesMutex_);
    // A name may have a file now, or another one, or none.
    pictures_.clear();
    readings_ = index_->readings();
    return true;
}

void IconTheme::forgetLacksIfReadAgain() {
    // A folder that answered late may have the names the index lacked.
    const auto readings = index_->readings();
    if (readings == readings_) return;
    readings_ = readings;
    for (auto it = pictures_.begin(); it != pictures_.end();) it = it->second ? std::next(it) : pictures_.erase(it);
}

void installIcons() {
    themeicons::setProvider(std::make_shared<IconTheme>());
    ThumbnailGenerator::setShared(std::make_shared<FreedesktopThumbnailGenerator>());
}

}  // namespace platform::qt
