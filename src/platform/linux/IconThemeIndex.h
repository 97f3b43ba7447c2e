#pragma once
// Where an icon theme keeps the picture of a name: the freedesktop look-up
// over a theme's index.theme, the themes it inherits, hicolor after them all,
// and the folders of unthemed icons last.
//
// Each theme's folders are listed once, at the first look-up or ahead of it
// (build(), on a worker): a look-up is then a few hash look-ups instead of a
// file test in every folder of every theme, and no thread waits for a theme
// index to be read but the one that reads it. Read-only once built, so any
// thread may look up. A theme changed on disk afterwards is seen by the next
// start, as the pictures made from it are kept for the whole run anyway.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace iconindex {
struct Theme;
}

class IconThemeIndex {
public:
    // `theme`: the theme's name; `bases`: the folders holding themes, most
    // wanted first (~/.local/share/icons, ~/.icons, /usr/share/icons);
    // `unthemed`: folders of loose pictures (/usr/share/pixmaps).
    IconThemeIndex(std::string theme, std::vector<std::string> bases, std::vector<std::string> unthemed);
    ~IconThemeIndex();

    // The file of `name` for a picture of `pixels`: the first theme along the
    // inheritance that has the name gives the file of the exact size, or
    // else of the nearest (the larger of two as near); then the unthemed
    // folders. Empty when none has it.
    std::string fileOf(const std::string& name, int pixels) const;

    // Reads the indexes and lists the themes' folders now.
    void build() const;

    // The themes looked in, in order.
    std::vector<std::string> themes() const;

private:
    const std::vector<iconindex::Theme>& chain() const;

    std::string theme_;
    std::vector<std::string> bases_;
    std::vector<std::string> unthemed_;
    mutable std::once_flag built_;
    mutable std::unique_ptr<std::vector<iconindex::Theme>> chain_;
};

}  // namespace platform
