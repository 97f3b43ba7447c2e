#include "platform/qt/QtImages.h"

#include <QBuffer>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <optional>

#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

namespace {

// Decoded bitmaps by representation; the weak pointer tells a reused
// address from the same representation.
struct DecodedCache {
    struct Entry {
        std::weak_ptr<const ImageRep> rep;
        QImage image;
    };
    std::map<const BitmapImageRep*, Entry> entries;
    std::list<const BitmapImageRep*> order;  // oldest first
    static constexpr std::size_t limit = 1024;
};

DecodedCache& cache() {
    static DecodedCache c;
    return c;
}

QImage decode(const BitmapImageRep& bitmap) {
    if (const auto& pixels = bitmap.pixels(); !pixels.bytes.empty()) {
        // Drawn from where they are: the picture keeps its representation
        // alive for as long as a copy of it is drawn or kept.
        auto* keep = new std::shared_ptr<const ImageRep>(bitmap.shared_from_this());
        return QImage(pixels.bytes.data(), pixels.width, pixels.height, qsizetype{pixels.width} * 4,
                      QImage::Format_ARGB32_Premultiplied,
                      [](void* held) { delete static_cast<std::shared_ptr<const ImageRep>*>(held); }, keep);
    }
    QImageReader reader;
    QBuffer buffer;
    QByteArray bytes;
    if (!bitmap.path().empty()) {
        reader.setFileName(toQString(bitmap.path()));
    } else {
        const auto& data = bitmap.data();
        bytes = QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        buffer.setData(bytes);
        reader.setDevice(&buffer);
        // Pictures the program encodes itself are PNG: naming the format
        // spares the reader loading every image plugin to ask each of them.
        static constexpr unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (data.size() >= sizeof png && std::equal(std::begin(png), std::end(png), data.begin())) reader.setFormat("png");
    }
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace

QImage decodedImage(const BitmapImageRep& bitmap) {
    auto& c = cache();
    auto it = c.entries.find(&bitmap);
    if (it != c.entries.end()) {
        if (it->second.rep.lock().get() == &bitmap) return it->second.image;
        c.order.remove(&bitmap);
        c.entries.erase(it);
    }
    QImage image = decode(bitmap);
    if (c.entries.size() >= DecodedCache::limit) {
        c.entries.erase(c.order.front());
        c.order.pop_front();
    }
    c.entries.emplace(&bitmap, DecodedCache::Entry{bitmap.weak_from_this(), image});
    c.order.push_back(&bitmap);
    return image;
}

QPixmap pixmapOfImage(const Image& image, QSizeF size, qreal scale) {
    const QSize pixels(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        QtGraphicsContext context(painter);
        GraphicsContext::Scope scope(context);
        image.drawInRect(Rect(0, 0, size.width(), size.height()));
    }
    return QPixmap::fromImage(canvas);
}

namespace {

constexpr int iconEdges[] = {16, 22, 24, 32, 48, 64};

QIcon drawnIcon(const Image& image) {
    QIcon icon;
    for (int edge : iconEdges) icon.addPixmap(pixmapOfImage(image, QSizeF(edge, edge), 1));
    return icon;
}

// An icon whose pictures are drawn the first time anything asks for one:
// most icons made at the start (the tray's, the menus') are not looked at
// for a while, some never.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::shared_ptr<const Image> image) : image_(std::move(image)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (int edge : iconEdges) sizes.append(QSize(edge, edge));
        return sizes;
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("frelt-deferred"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(image_);
        copy->icon_ = icon_;
        return copy;
    }

private:
    QIcon& icon() {
        if (!icon_) icon_ = drawnIcon(*image_);
        return *icon_;
    }

    std::shared_ptr<const Image> image_;
    std::optional<QIcon> icon_;
};

}  // namespace

QIcon iconOfImage(const Image& image) {
    // An image that no shared pointer holds may be gone before the icon is
    // drawn: its pictures are drawn now.
    auto held = std::dynamic_pointer_cast<const Image>(image.weak_from_this().lock());
    if (!held) return drawnIcon(image);
    return QIcon(new DeferredIconEngine(std::move(held)));
}

QSize fittedWithin(QSize natural, QSize box) {
    const QSize fitted = natural.scaled(box, Qt::KeepAspectRatio);
    return {std::max(fitted.width(), 1), std::max(fitted.height(), 1)};
}

namespace {

// More than any icon or picture of a drawing needs once unpacked; a
// compressed drawing that unpacks to more is refused, not unpacked whole.
constexpr qsizetype unpackedDrawingLimit = qsizetype{64} << 20;
// Drawings embedded in drawings, each as a data: address of the one around it.
constexpr int embeddedDrawingDepth = 8;
// More than any picture shown as an icon or a thumbnail holds.
constexpr qsizetype pictureFileLimit = qsizetype{64} << 20;

// The gzip stream unpacked, as far as it goes (the SVG reader reads what a
// cut stream holds too); none when it unpacks to more than the limit.
std::optional<QByteArray> unpackedGzip(const QByteArray& packed) {
    GConverter* converter = G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
    QByteArray unpacked;
    std::optional<QByteArray> result;
    char chunk[1 << 16];
    qsizetype at = 0;
    for (;;) {
        gsize read = 0, written = 0;
        GError* error = nullptr;
        const auto step = g_converter_convert(converter, packed.constData() + at, static_cast<gsize>(packed.size() - at),
                                              chunk, sizeof chunk, G_CONVERTER_INPUT_AT_END, &read, &written, &error);
        if (error) g_error_free(error);
        at += static_cast<qsizetype>(read);
        unpacked.append(chunk, static_cast<qsizetype>(written));
        if (unpacked.size() > unpackedDrawingLimit) break;
        if (step == G_CONVERTER_ERROR || step == G_CONVERTER_FINISHED || (read == 0 && written == 0)) {
            result = std::move(unpacked);
            break;
        }
    }
    g_object_unref(converter);
    return result;
}

bool readableWithin(const QByteArray& bytes, int depth) {
    if (depth > embeddedDrawingDepth) return false;
    QByteArray text = bytes;
    if (bytes.startsWith("\x1f\x8b")) {
        auto unpacked = unpackedGzip(bytes);
        if (!unpacked) return false;
        text = std::move(*unpacked);
    }
    // The reader the drawings are read with, so that what it finds (also
    // through entities the document declares) is what is looked at here.
    // Any other picture's bytes end it at once, as no XML.
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"image") continue;
        for (const auto& attribute : reader.attributes()) {
            if (attribute.name() != u"href") continue;
            const QString target = attribute.value().trimmed().toString();
            if (!target.startsWith(u"data:", Qt::CaseInsensitive)) return false;
            const qsizetype payload = target.lastIndexOf(u"base64,");
            if (payload >= 0 && !readableWithin(QByteArray::fromBase64(target.mid(payload + 7).toLatin1()), depth + 1))
                return false;
        }
    }
    return true;
}

}  // namespace

bool readableWithoutOtherFiles(const QByteArray& bytes) { return readableWithin(bytes, 0); }

QByteArray pictureFileBytes(const std::string& path) {
    // Opened without waiting, so that a pipe with no writer does not hold
    // the open; what was opened is then asked what it is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= pictureFileLimit) {
        QFile file;
        // What the file held when looked at, and a byte more: asked for the
        // limit, the read would take that much memory first, for every icon.
        if (file.open(fd, QIODevice::ReadOnly)) bytes = file.read(static_cast<qint64>(st.st_size) + 1);
        if (bytes.size() > pictureFileLimit) bytes.clear();
    }
    ::close(fd);
    return bytes;
}

}  // namespace platform::qt
