// Writes a picture of the whole X screen, or of one window (by its X window
// id), to a PNG file, as a person would see it; with X Y WIDTH HEIGHT, of
// that area of the window (of the screen for window 0): what the screen
// shows there, which for a see-through window may differ from the window's
// own picture.
//
//   frelt_screenshot OUT.png [WINDOW [X Y WIDTH HEIGHT]]

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frelt_screenshot OUT.png [WINDOW [X Y WIDTH HEIGHT]]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    const WId window = argc > 2 ? WId(std::strtoull(argv[2], nullptr, 10)) : 0;
    int area[4] = {0, 0, -1, -1};
    if (argc >= 7)
        for (int i = 0; i < 4; ++i) area[i] = std::atoi(argv[3 + i]);
    const QPixmap shot = screen->grabWindow(window, area[0], area[1], area[2], area[3]);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
