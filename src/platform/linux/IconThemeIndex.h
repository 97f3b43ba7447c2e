#pragma once
// Where an icon theme keeps the picture of a name: the freedesktop look-up
// over a theme's index.theme, the themes it inherits, hicolor after them all,
// and the folders of unthemed icons last.
//
// Each theme's folders, and the unthemed folders, are listed once, at the
// first look-up or ahead of it (build(), on a worker): a look-up is then a
// few hash look-ups instead of a file test in every folder of every theme,
// and never waits for the disk. Icons installed afterwards (an application
// with its icon, a theme) are found once readAgainIfChanged() has seen the
// folders change.
//
// The folders are looked at first, each on a worker of its own: one whose
// disk does not answer in time (a network volume, a disk asleep) is left
// out, and the index is read again once it answers, so that the icons of
// the other folders do not wait for it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace iconindex {
struct Shared;
}

class IconThemeIndex {
public:
    // `themes`: the names of the themes wanted, in order: the first one
    // installed is used, or else the last; `bases`: the folders holding
    // themes, most wanted first (~/.local/share/icons, ~/.icons,
    // /usr/share/icons); `unthemed`: folders of loose pictures
    // (/usr/share/pixmaps). `read` is called on the reading thread after
    // each reading of the index.
    IconThemeIndex(std::vector<std::string> themes, std::vector<std::string> bases, std::vector<std::string> unthemed,
                   std::function<void()> read = {});
    IconThemeIndex(std::string theme, std::vector<std::string> bases, std::vector<std::string> unthemed)
        : IconThemeIndex(std::vector<std::string>{std::move(theme)}, std::move(bases), std::move(unthemed)) {}
    ~IconThemeIndex();

    // The file of `name` for a picture of `pixels`: the first theme along the
    // inheritance that has the name gives the file of the exact size, or
    // else of the nearest (the larger of two as near); then the unthemed
    // folders. Empty when none has it. Reads the index first when nobody
    // has, or waits for the thread that reads it.
    std::string fileOf(const std::string& name, int pixels) const;

    // Reads the indexes and lists the themes' folders now, unless read.
    void build() const;

    // Looks at the folders and index files the index was read from (a few
    // hundred looks, no listing) and reads it again when any was made,
    // removed or changed since (true: a picture may have been replaced),
    // or had changed just before the last reading (true when the files
    // found now differ). False before the first reading. Waits for the
    // disk: for a worker.
    bool readAgainIfChanged() const;

    // Whether the index is read, waiting for the thread that reads it while
    // that makes progress: false at once when nothing has been read for
    // `stall` (a folder that does not answer), or when nobody began reading
    // for that long. For the main thread, which must not wait for the disk.
    bool readWithin(std::chrono::milliseconds stall) const;

    // The theme used (of those wanted), and the themes looked in, in order.
    std::string theme() const;
    std::vector<std::string> themes() const;
    // How often the index was read: once, and again for each folder that
    // answered late.
    std::uint64_t readings() const;

private:
    std::shared_ptr<iconindex::Shared> shared_;
};

}  // namespace platform
