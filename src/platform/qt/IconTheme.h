#pragma once
// The one icon lookup of the program: the freedesktop icon themes, searched
// in the folders Paths names (the user's and the system's icons folders),
// starting at the desktop's theme, or the theme the program installs with it
// when the desktop names none or one that is not installed. Desktop entries'
// Icon= and files' MIME-type icons reach it through the workspace; the named
// images through the image registry.
//
// The files are found by our own index of the themes and decoded by Qt's
// image readers, not by QIcon::fromTheme: Qt's theme loader may only be used
// on the main thread, and reading its index of the themes there cost the
// first showing of the main window most of its time. Any thread may look up
// here, so the pictures a showing needs can be made on a worker ahead of it.
// Qt's own widgets (the file dialog) still take Qt's loader, set to the same
// theme and folders.
//
// The themes' index is read by a worker as soon as the lookup is made. A
// look-up on the main thread waits for it only while its reading goes on: a
// data folder that does not answer leaves the main thread without the icon,
// which comes with a later look-up, once the folder is left out or answers.
// A picture to be made, and a file a desktop entry names for its icon, are
// read on a worker; the main thread waits for the file only while its disk
// answers.
//
// installIcons() is the one call the program makes at start-up (after the
// QApplication exists): it installs this lookup and the thumbnail generator.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/ThemeIcons.h"
#include "platform/linux/IconThemeIndex.h"

namespace platform::qt {

// The theme used when the desktop names none.
inline constexpr const char* fallbackThemeName = "Adwaita";

class IconTheme : public ThemeIconProvider, public std::enable_shared_from_this<IconTheme> {
public:
    // Sets Qt's theme search paths from Paths, and has a worker read the
    // index and pick the theme. Main thread; the look-ups then on any thread. Pictures are made with
    // `pixelsPerPoint` pixels to a point: by default the finest of the
    // screens', so icons stay sharp on a scaled screen.
    explicit IconTheme(double pixelsPerPoint = screensPixelsPerPoint());
    std::shared_ptr<Image> iconNamed(const std::vector<std::string>& names, Size size,
                                     bool* unanswered = nullptr) override;
    std::shared_ptr<Image> iconFromFile(const std::string& path, Size size) override;
    bool lookForChanges() override;
    // Reads the themes' index now rather than at the first look-up.
    void readIndex() const { index_->build(); }
    // The theme the index took.
    std::string themeName() const { return index_->theme(); }

    // The folders searched for themes, in order.
    static std::vector<std::string> themeSearchPaths();
    // The most pixels to a point any screen has now (1 without screens).
    // Main thread.
    static double screensPixelsPerPoint();

private:
    double pixelsPerPoint_;
    std::shared_ptr<const IconThemeIndex> index_;
    std::mutex picturesMutex_;
    // The theme's pictures by name and size, encoded once: thousands of
    // entries show the same few icons of their file types, and each image
    // handed out shares its picture (an image's representations are never
    // changed in place). A name the theme lacks keeps an empty picture.
    std::map<std::pair<std::string, std::pair<int, int>>, std::shared_ptr<BitmapImageRep>> pictures_;
    // The first of `names` the theme has. With `toBeMade`: only of the
    // pictures made already, none with `*toBeMade` set when a picture would
    // have to be made first. `readingFile` is told when a file's reading
    // begins (true) and ends (false).
    std::shared_ptr<Image> iconOf(const std::vector<std::string>& names, Size size, bool* toBeMade,
                                  const std::function<void(bool)>& readingFile);
    // The index's readings when pictures_ was last looked at.
    std::uint64_t readings_ = 0;
    // Under picturesMutex_: after the index was read again, the names it
    // lacked are looked up anew.
    void forgetLacksIfReadAgain();
};

// Installs the icon lookup and the thumbnail generator.
void installIcons();

}  // namespace platform::qt
