#pragma once
// The icon of a file, folder or application, as the desktop shows it: an
// application's desktop entry gives its Icon= (a theme name or a file), any
// other file the icon of its MIME type (shared-mime-info through GIO), looked
// up in the icon theme. What the theme lacks is drawn, so no icon is blank.

#include <memory>
#include <string>

#include "platform/appkit/Image.h"

namespace platform::fileicons {

// Icons are made at this size (points), the largest their users draw (a
// table's large rows), and scaled down by them. Asking for more buys
// nothing and costs much: a theme often has a type's icon only at 48 pixels
// and in a folder of 512-pixel pictures meant for sizes above 56, so 64
// decodes the 512-pixel picture whole (about as long as painting the window).
inline constexpr double iconSize = 48;

// The freedesktop icon names to try for a file, best first.
std::vector<std::string> iconNamesForFile(const std::string& path);

std::shared_ptr<Image> iconForFile(const std::string& path);

// The MIME type of a file from its name (and, when the name does not tell,
// its first bytes), by the shared MIME database; empty when unknown.
std::string mimeTypeOfFile(const std::string& path);
// Whether the file is an image or a PDF document, as thumbnails need.
bool isImageOrPDF(const std::string& path);

}  // namespace platform::fileicons
