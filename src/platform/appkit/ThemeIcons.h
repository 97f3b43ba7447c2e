#pragma once
// Icons of the desktop's icon theme, by their freedesktop names. The desktop
// backend provides the lookup at start-up; without one (tests, tools) every
// lookup answers none. Callers that must show something use a drawn
// fallback icon, so no icon is ever blank.

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Image.h"

namespace platform {

class ThemeIconProvider {
public:
    virtual ~ThemeIconProvider() = default;
    // The first of `names` the theme has, as an image of `size` points;
    // none when it has none of them. Any thread: pictures a showing will
    // need are made on a worker ahead of it. The main thread does not wait
    // for a theme's disk that does not answer: it then gets none as well,
    // with `*unanswered` set, and a later look-up may have the picture.
    virtual std::shared_ptr<Image> iconNamed(const std::vector<std::string>& names, Size size,
                                             bool* unanswered = nullptr) = 0;
    // An icon read from a file (a desktop entry's Icon= may name one); none
    // when the file is no image. Any thread.
    virtual std::shared_ptr<Image> iconFromFile(const std::string& path, Size size) = 0;
    // Whether icons were installed, removed or changed in the theme's
    // folders since they were read (an application installed with its
    // icon, a theme); later look-ups then find them. Waits for the disk:
    // a worker.
    virtual bool lookForChanges() { return false; }
};

namespace themeicons {

// The installed provider; none by default and after the reset between tests.
std::shared_ptr<ThemeIconProvider> provider();
void setProvider(std::shared_ptr<ThemeIconProvider> provider);

// The provider's icon, or none without a provider.
std::shared_ptr<Image> iconNamed(const std::vector<std::string>& names, Size size, bool* unanswered = nullptr);
// The provider's lookForChanges(), or false without a provider.
bool lookForChanges();

// Shapes of the drawn fallback icons.
enum class Fallback { document, folder, application, link, symbol };
// A plain drawn icon of the shape; a symbol is a template (drawn in black,
// meant to be tinted).
std::shared_ptr<Image> fallbackIcon(Fallback shape, Size size);

}  // namespace themeicons

}  // namespace platform
