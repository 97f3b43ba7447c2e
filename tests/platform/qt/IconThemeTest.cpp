// The icon lookup through the desktop's icon theme: names the theme has,
// symbolic icons, names it lacks, the icon of a file's MIME type and of a
// desktop entry, and the drawn stand-in when nothing matches; icons
// installed or replaced while the program runs.

#include "platform/qt/IconTheme.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/linux/FileIcons.h"
#include "platform/foundation/Paths.h"
#include "platform/linux/IconThemeIndex.h"
#include "platform/qt/QtImages.h"
#include "support/Watchdog.h"
#include "support/qt/QtTestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The kit's own Qt application, as every other test of this program has:
// a second application object in one process leaves Qt's widgets (the file
// dialog's selection) behaving apart from the program's.
class IconThemeTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        // The system's themes, seen from the test's own folders.
        auto layout = Paths::current();
        layout.dataDirs.push_back("/usr/share");
        Paths::setLayout(layout);
        if (!fs::exists(std::string("/usr/share/icons/") + qt::fallbackThemeName + "/index.theme"))
            GTEST_SKIP() << "needs the " << qt::fallbackThemeName << " icon theme (scripts/install-deps installs it)";
        theme = std::make_shared<qt::IconTheme>();
        themeicons::setProvider(theme);
        // Read now, as the start reads it ahead: the main thread waits for
        // the index only while it is read, and gives up on a busy machine.
        theme->readIndex();
    }
    // What `look` finds off the main thread, which waits for the theme's
    // disk as long as it takes: the tests below are about which picture is
    // found, not how long the main thread waits for it.
    template <class Look>
    static auto offTheMainThread(Look look) {
        decltype(look()) found;
        std::thread([&] { found = look(); }).join();
        return found;
    }
    static std::shared_ptr<Image> lookedUp(const std::shared_ptr<qt::IconTheme>& in,
                                           const std::vector<std::string>& names, Size size) {
        return offTheMainThread([&] { return in->iconNamed(names, size); });
    }
    static bool drawsSomething(const std::shared_ptr<Image>& image) {
        const auto rep = std::dynamic_pointer_cast<BitmapImageRep>(image->representations().front());
        const QImage picture = qt::decodedImage(*rep);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).alpha() > 0) return true;
        return false;
    }

    // The bytes packed as gzip does, as a compressed drawing (.svgz) is.
    static std::string gzipped(const std::string& bytes) {
        GConverter* packer = G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1));
        std::string packed(bytes.size() + 1024, '\0');
        gsize read = 0, written = 0;
        const auto done = g_converter_convert(packer, bytes.data(), bytes.size(), packed.data(), packed.size(),
                                              G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
        g_object_unref(packer);
        EXPECT_EQ(done, G_CONVERTER_FINISHED);
        packed.resize(written);
        return packed;
    }

    std::shared_ptr<qt::IconTheme> theme;
};

TEST_F(IconThemeTest, NamesAreLookedUpInTheTheme) {
    const auto folder = lookedUp(theme, {"no-such-icon-here", "folder"}, {48, 48});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name(), "folder") << "the first name the theme has";
    EXPECT_EQ(folder->size(), (Size{48, 48}));
    EXPECT_TRUE(drawsSomething(folder));
    const auto symbolic = lookedUp(theme, {"folder-symbolic"}, {32, 32});
    ASSERT_TRUE(symbolic) << "symbolic icons are SVG: Qt's SVG plugin draws them";
    EXPECT_TRUE(drawsSomething(symbolic));
    EXPECT_FALSE(lookedUp(theme, {"no-such-icon-here"}, {48, 48}));
    // A name the theme lacks is remembered as lacking: asked for again, it
    // is passed over for the next name as the first time.
    const auto folderAgain = lookedUp(theme, {"no-such-icon-here", "folder"}, {48, 48});
    ASSERT_TRUE(folderAgain);
    EXPECT_EQ(folderAgain->name(), "folder");
    EXPECT_EQ(folderAgain->representations().front(), folder->representations().front());

    // Asked again (thousands of files of one type): a new image on the same
    // picture, so changing one image changes no other.
    const auto again = lookedUp(theme, {"folder"}, {48, 48});
    ASSERT_TRUE(again);
    EXPECT_NE(again, folder);
    EXPECT_EQ(again->representations().front(), folder->representations().front());
    again->setSize({16, 16});
    EXPECT_EQ(folder->size(), (Size{48, 48}));
    EXPECT_NE(lookedUp(theme, {"folder"}, {32, 32})->representations().front(), folder->representations().front())
        << "another size, another picture";
}

// Qt names Breeze as the theme of a KDE session whether it is installed or
// not; hicolor alone was then left, which has none of the symbols, and the
// sidebar's categories and tags all showed the same drawn stand-in.
TEST_F(IconThemeTest, ADesktopThemeThatIsNotInstalledGivesWayToTheProgramsOwn) {
    const QString before = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("frelt-test-theme-nowhere-installed"));
    const auto named = std::make_shared<qt::IconTheme>();
    EXPECT_EQ(named->themeName(), qt::fallbackThemeName);
    EXPECT_TRUE(runUntil([] { return QIcon::themeName().toStdString() == qt::fallbackThemeName; }))
        << "Qt's own loader (the file dialog) takes the same theme";
    QIcon::setThemeName(before);

    const auto symbol = lookedUp(named, {"folder-symbolic"}, {16, 16});
    ASSERT_TRUE(symbol) << "the symbol comes from the program's theme";
    EXPECT_TRUE(drawsSomething(symbol));
}

// On a screen of two pixels to the point an icon was made with a pixel to
// the point and drawn blown up, blurred; it is made with the screen's pixels
// and drawn as sharp as its drawing reads at that size.
TEST_F(IconThemeTest, OnAScreenOfTwoPixelsToThePointAnIconIsDrawnAtItsPixels) {
    const std::string file = std::string("/usr/share/icons/") + qt::fallbackThemeName + "/scalable/places/folder-symbolic.svg";
    if (!fs::exists(file)) GTEST_SKIP() << "needs " << file;
    const auto scaled = std::make_shared<qt::IconTheme>(2.0);
    const auto icon = lookedUp(scaled, {"folder-symbolic"}, {32, 32});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size().width, 32) << "its size in points stays";

    const QImage drawn = qt::pixmapOfImage(*icon, QSizeF(32, 32), 2).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImageReader reader(QString::fromStdString(file));
    reader.setScaledSize(QSize(64, 64));
    const QImage sharp = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(drawn.size(), sharp.size());
    EXPECT_TRUE(matchesImage(drawn, sharp, "folder-symbolic@2x", PictureTolerance{24, 0.01}));
}

TEST_F(IconThemeTest, APictureIsDrawnAsItsFileReads) {
    // Kept decoded: the colours, their order and the transparency come out
    // as the image reader gives them, for a bitmap and for a drawing.
    const IconThemeIndex index(QIcon::themeName().toStdString(), qt::IconTheme::themeSearchPaths(), {});
    for (const char* name : {"folder", "folder-symbolic", "user-trash"}) {
        const std::string file = index.fileOf(name, 48);
        ASSERT_FALSE(file.empty()) << name;
        QImageReader reader(QString::fromStdString(file));
        if (const QSize natural = reader.size(); natural.isValid() && natural != QSize(48, 48))
            reader.setScaledSize(natural.scaled(QSize(48, 48), Qt::KeepAspectRatio));
        const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const auto image = lookedUp(theme, {name}, {48, 48});
        ASSERT_TRUE(image) << name;
        const auto rep = std::dynamic_pointer_cast<BitmapImageRep>(image->representations().front());
        ASSERT_TRUE(rep) << name;
        EXPECT_EQ(rep->description(), "pixels " + std::to_string(expected.width()) + "x" +
                                          std::to_string(expected.height()));
        const QImage drawn = qt::decodedImage(*rep);
        EXPECT_EQ(drawn, expected) << name;
    }
    // A picture drawn from the pixels holds them: they outlive every other
    // holder of their representation.
    auto made = BitmapImageRep::withPixels({1, 1, Data(4)}, {1, 1});
    const quint32 opaqueRed = 0xffff0000;
    std::memcpy(const_cast<std::uint8_t*>(made->pixels().bytes.data()), &opaqueRed, 4);
    const QImage held = qt::decodedImage(*made);
    made.reset();
    EXPECT_EQ(held.pixel(0, 0), opaqueRed);
    // Pixels that do not fill their rows are taken for none.
    EXPECT_TRUE(BitmapImageRep::withPixels({2, 2, Data(15)}, {2, 2})->pixels().bytes.empty());
    EXPECT_EQ(BitmapImageRep::withPixels({2, 2, Data(16)}, {2, 2})->pixels().bytes.size(), 16u);
}

TEST_F(IconThemeTest, ThreadsLookUpTogetherAndShareOnePicture) {
    // Workers make pictures ahead of a showing while the main thread may ask
    // for the same: all get the one picture, made once.
    std::vector<std::shared_ptr<Image>> found(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([this, &found, i] { found[i] = theme->iconNamed({"no-such-icon-here", "user-trash"}, {32, 32}); });
    const auto here = lookedUp(theme, {"user-trash"}, {32, 32});
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(here);
    for (const auto& image : found) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->representations().front(), here->representations().front());
    }
    EXPECT_TRUE(drawsSomething(here));
}

TEST_F(IconThemeTest, FilesShowTheIconOfTheirTypeAndApplicationsTheirOwn) {
    const auto text = (root() / "notes.txt").string();
    std::ofstream(text) << "hello";
    const auto names = fileicons::iconNamesForFile(text);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "text-plain") << "from the MIME type";
    const auto icon = offTheMainThread([&] { return fileicons::iconForFile(text); });
    ASSERT_TRUE(icon);
    EXPECT_FALSE(std::dynamic_pointer_cast<CustomImageRep>(icon->representations().front())) << "the theme's, not drawn";

    const auto entry = (root() / "tool.desktop").string();
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nIcon=utilities-terminal\n";
    EXPECT_EQ(fileicons::iconNamesForFile(entry).front(), "utilities-terminal");
    EXPECT_EQ(offTheMainThread([&] { return fileicons::iconForFile(entry); })->name(), "utilities-terminal");

    // An icon nobody has: drawn, never blank.
    const auto odd = (root() / "odd.desktop").string();
    std::ofstream(odd) << "[Desktop Entry]\nType=Application\nName=Odd\nExec=odd\nIcon=no-such-icon-here\n";
    themeicons::setProvider(nullptr);
    const auto drawn = fileicons::iconForFile(odd);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomImageRep>(drawn->representations().front()));
}

// An application installed while the program runs brings its icon into the
// user's hicolor folders, which did not exist at the start; an update
// replaces the picture. Once the theme's folders are looked at again, the
// name that had no picture has one, and the replaced picture is read anew.
TEST_F(IconThemeTest, AnIconInstalledOrReplacedWhileRunningIsShownOnceLookedFor) {
    const fs::path folder = Paths::dataHome() / "icons/hicolor/48x48/apps";
    const auto install = [&](QColor colour) {
        QImage made(48, 48, QImage::Format_ARGB32);
        made.fill(colour);
        fs::create_directories(folder);
        // As a package manager writes it: a new file renamed over the old.
        const auto fresh = folder / ".walrus-test.png.new";
        ASSERT_TRUE(made.save(QString::fromStdString(fresh.string()), "PNG"));
        fs::rename(fresh, folder / "walrus-test.png");
    };
    const auto colourOf = [&](const std::shared_ptr<Image>& image) {
        const auto rep = std::dynamic_pointer_cast<BitmapImageRep>(image->representations().front());
        return qt::decodedImage(*rep).pixelColor(24, 24);
    };
    EXPECT_FALSE(lookedUp(theme, {"walrus-test"}, {48, 48}));
    EXPECT_FALSE(offTheMainThread([&] { return theme->lookForChanges(); })) << "nothing installed yet";

    install(Qt::red);
    EXPECT_TRUE(offTheMainThread([&] { return theme->lookForChanges(); }));
    const auto installed = lookedUp(theme, {"walrus-test"}, {48, 48});
    ASSERT_TRUE(installed) << "the new picture is found";
    EXPECT_EQ(colourOf(installed), QColor(Qt::red));

    install(Qt::blue);
    EXPECT_TRUE(offTheMainThread([&] { return theme->lookForChanges(); }));
    const auto replaced = lookedUp(theme, {"walrus-test"}, {48, 48});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(colourOf(replaced), QColor(Qt::blue)) << "the picture as it is now";
}

// A desktop entry may name a picture of any size as its icon: it is read
// at the size shown. Read whole, a picture larger than the image reader
// allows (here the allowance is made small) gave no picture, and one far
// longer than wide was scaled to no width: both showed the drawn stand-in.
TEST_F(IconThemeTest, AnApplicationShowsThePictureItsEntryNamesWhateverItsSize) {
    struct Allowance {
        int before = QImageReader::allocationLimit();
        Allowance() { QImageReader::setAllocationLimit(1); }
        ~Allowance() { QImageReader::setAllocationLimit(before); }
    } small;
    struct Case {
        const char* name;
        QSize size;
        Size shown;
    };
    const Case cases[] = {
        {"large", {1000, 1000}, {48, 48}},  // 4 MB of pixels, more than the 1 MB allowed
        {"strip", {4, 3000}, {1, 48}},
    };
    for (const auto& c : cases) {
        QImage made(c.size, QImage::Format_RGB32);
        made.fill(Qt::darkCyan);
        const auto file = root() / (std::string(c.name) + ".png");
        ASSERT_TRUE(made.save(QString::fromStdString(file.string()), "PNG"));
        const auto entry = (root() / (std::string(c.name) + ".desktop")).string();
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nIcon=" << file.string() << "\n";
        const auto icon = offTheMainThread([&] { return fileicons::iconForFile(entry); });
        ASSERT_TRUE(icon) << c.name;
        EXPECT_EQ(icon->name(), file.string()) << c.name << ": the picture, not the stand-in";
        const auto rep = std::dynamic_pointer_cast<BitmapImageRep>(icon->representations().front());
        ASSERT_TRUE(rep) << c.name;
        const QImage drawn = qt::decodedImage(*rep);
        EXPECT_EQ(QSizeF(drawn.size()), QSizeF(c.shown.width, c.shown.height)) << c.name;
        EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::darkCyan)) << c.name;
    }
}

// A desktop entry may name a drawing that names other files in its
// <image> elements: the SVG reader reads those too, on the same thread, and
// one that named itself, directly, through an entity, compressed or from a
// drawing embedded in it, ran the thread out of stack and ended the whole
// program. Such a drawing shows the stand-in; one that embeds its picture
// is drawn.
TEST_F(IconThemeTest, ADrawingThatNamesOtherFilesShowsTheStandInAndNeverEndsTheProgram) {
    const auto drawing = [](const std::string& inside, const std::string& declarations = "") {
        return "<?xml version=\"1.0\"?>\n" + declarations +
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"48\" height=\"48\">" + inside + "</svg>\n";
    };
    const auto image = [](const std::string& target) {
        return "<image xlink:href=\"" + target + "\" width=\"48\" height=\"48\"/>";
    };
    const auto square = [&] {
        QImage made(8, 8, QImage::Format_RGB32);
        made.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        made.save(&buffer, "PNG");
        return png;
    }();
    const auto embedded = [](const QByteArray& bytes, const char* type) {
        return std::string("data:") + type + ";base64," + bytes.toBase64().toStdString();
    };
    const fs::path folder = root() / "drawings";
    fs::create_directories(folder);
    struct Case {
        const char* name;
        std::string bytes;
        bool drawn;
    };
    const std::string self = (folder / "absolute.svg").string();
    const Case cases[] = {
        {"relative.svg", drawing(image("relative.svg")), false},
        {"absolute.svg", drawing(image(self)), false},
        {"href.svg", drawing("<image href=\"" + (folder / "href.svg").string() + "\" width=\"9\" height=\"9\"/>"), false},
        {"entity.svg", drawing(image("&me;"), "<!DOCTYPE svg [ <!ENTITY me \"" + (folder / "entity.svg").string() + "\"> ]>\n"),
         false},
        {"packed.svgz", gzipped(drawing(image((folder / "packed.svgz").string()))), false},
        {"wrapped.svg", drawing(image(embedded(QByteArray::fromStdString(drawing(image(self))), "image/svg+xml"))), false},
        // A name that says PNG: the reader goes by what the file holds.
        {"named.png", drawing(image((folder / "named.png").string())), false},
        {"embedded.svg", drawing(image(embedded(square, "image/png"))), true},
    };
    for (const auto& c : cases) {
        const auto file = folder / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const auto entry = (root() / (std::string(c.name) + ".desktop")).string();
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nIcon=" << file.string() << "\n";
        const auto icon = offTheMainThread([&] { return fileicons::iconForFile(entry); });
        ASSERT_TRUE(icon) << c.name;
        // The generic application icon stands in for a drawing not drawn.
        EXPECT_EQ(icon->name() == file.string(), c.drawn) << c.name << " as " << icon->name();
        if (c.drawn) {
            EXPECT_TRUE(drawsSomething(icon)) << c.name;
        }
    }
}

// A desktop entry may name as its icon what is no picture file at all:
// /dev/zero was read without end, the program's memory growing until it was
// killed; a pipe nobody writes to held the worker that opened it for good;
// a file larger than any picture was read whole all the same. Each shows
// the generic application icon, at once.
TEST_F(IconThemeTest, AnIconPathToNoPlainPictureFileShowsTheStandInAtOnce) {
    const auto pipe = root() / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Sparse: it takes no room on the disk.
    const auto large = root() / "large.png";
    std::ofstream(large) << "\x89PNG";
    fs::resize_file(large, std::uintmax_t{65} << 20);
    const std::string cases[] = {"/dev/zero", pipe.string(), large.string()};
    for (const auto& path : cases) {
        Watchdog watchdog("the icon of a desktop entry naming " + path, std::chrono::seconds(60));
        const auto entry = (root() / "tool.desktop").string();
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nIcon=" << path << "\n";
        const auto icon = offTheMainThread([&] { return fileicons::iconForFile(entry); });
        ASSERT_TRUE(icon) << path;
        EXPECT_NE(icon->name(), path) << "the generic icon stands in";
    }
}

}  // namespace
