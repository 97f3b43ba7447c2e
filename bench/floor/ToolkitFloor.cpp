// The least a Qt Widgets program does on the way to a start like ours: the
// application object made (its X connection, its platform plugin), then one
// empty window shown and painted. The start benchmark runs it beside the
// program and the peer, as the floor that no start built on the toolkit
// goes under on the same machine.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class EmptyWindow : public QWidget {
protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && windowHandle() && windowHandle()->isExposed() && !said_) {
            said_ = true;
            std::puts("toolkit: painted");
            std::fflush(stdout);
        }
        return handled;
    }
    void paintEvent(QPaintEvent*) override {}

private:
    bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::puts("toolkit: ready");
    std::fflush(stdout);
    EmptyWindow window;
    window.resize(700, 540);
    window.show();
    return app.exec();
}
