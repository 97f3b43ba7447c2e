#pragma once
// Images on Qt: the pixels of a kit bitmap (decoded once and kept), and any
// kit image drawn into a pixmap or an icon at a size, crisp on screens with
// a scale factor.

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <string>

#include "platform/appkit/Image.h"

namespace platform::qt {

// The decoded pixels of a file or data bitmap; a null image when they cannot
// be read.
QImage decodedImage(const BitmapImageRep& bitmap);
// `image` drawn at `size` points for a screen of scale `scale`.
QPixmap pixmapOfImage(const Image& image, QSizeF size, qreal scale);
// An icon with the image at the usual tray and menu sizes.
QIcon iconOfImage(const Image& image);
// `natural` scaled to fit in `box`, keeping its proportions, and at least a
// pixel on each side: a picture much longer than wide keeps its width of
// one pixel rather than none, which image readers refuse to decode to.
QSize fittedWithin(QSize natural, QSize box);
// Whether a picture's bytes may be handed to the image readers. A drawing
// (SVG, plain or gzip-compressed) whose <image> elements name files is not:
// its reader reads those files too, on the same thread and without a limit,
// so a drawing that names itself (or two that name each other) ran the
// thread out of stack and took the whole program down. Pictures embedded as
// data: addresses are looked at the same way; anything else reads as safe.
bool readableWithoutOtherFiles(const QByteArray& bytes);
// The bytes of a picture's file, read whole; empty for what is no plain
// file (a device, a pipe, a folder) or holds more than any picture needs.
// A desktop entry may name any path as its icon: /dev/zero was read without
// end, the memory growing until the program was killed, and a pipe held a
// worker for good.
QByteArray pictureFileBytes(const std::string& path);

}  // namespace platform::qt
