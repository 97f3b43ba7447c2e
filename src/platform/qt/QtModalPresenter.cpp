#include "platform/qt/QtModalPresenter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/SavePanel.h"
#include "platform/appkit/ThemeIcons.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/qt/MenuPlacement.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/QtNativeWindow.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

namespace {

// While a dialog of Qt's own (an alert, a file dialog) has the keyboard, the
// kit's window beneath stays key but shows no focus: its ring or caret beside
// the dialog's focused button would be two places where typing goes.
struct KeyboardInDialog {
    KeyboardInDialog() { Application::shared()->nativeModalTookKeyboard(); }
    ~KeyboardInDialog() { Application::shared()->nativeModalGaveKeyboardBack(); }
    KeyboardInDialog(const KeyboardInDialog&) = delete;
    KeyboardInDialog& operator=(const KeyboardInDialog&) = delete;
};

QPointer<QMenu>& currentMenu() {
    static QPointer<QMenu> menu;
    return menu;
}

QWidget* keyWindowWidget() {
    auto key = Application::shared()->keyWindow();
    return key ? QtKitBackend::widgetOf(*key) : nullptr;
}

// The window a new alert or file dialog belongs to: the dialog shown
// already, when one is (an alert that comes up inside another's loop), else
// the key window. The newer dialog is the one that takes input; given the
// key window, both belonged to it alike, and a window manager that raises
// what is clicked (weston's) put the older one above the newer, active but
// deaf to the click on its OK. Belonging to the older one, the newer stays
// above it.
//
// Without a key window of ours (another program has the keyboard while a
// window of ours stays in front of everything: the torn-off popover, the
// launcher kept open for a drag from a file manager) it belongs to the
// frontmost of our windows at the highest level: left without one, the
// window manager put it beneath that window, which covered it while it held
// the keyboard.
QWidget* dialogParent() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) return modal;
    if (QWidget* key = keyWindowWidget(); key && key->isVisible()) return key;
    std::shared_ptr<Window> highest;
    for (const auto& window : Application::shared()->orderedWindows())
        if (!highest || window->level() > highest->level())
            if (QWidget* widget = QtKitBackend::widgetOf(*window); widget && widget->isVisible()) highest = window;
    return highest ? QtKitBackend::widgetOf(*highest) : nullptr;
}

// Keeps `dialog` in front of every window of ours that stays in front of
// other programs' windows. Belonging to one, the window manager stacks it
// above that one only; another (the launcher in front of the settings window
// the dialog belongs to) would still cover it.
void keepAboveOurWindows(QWidget& dialog) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == &dialog || !widget->isVisible() || !(widget->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
        dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
        return;
    }
}

// Puts one of our dialogs wholly on the screen that holds most of it (or,
// on none, the one the person looks at), made smaller where it is too large
// and can be. Qt places a dialog once, over its parent, and never again: a
// monitor taken away left an alert, its buttons with it, where no screen
// shows it, and a file dialog larger than a small screen hung past its
// edge. The title bar and borders the window manager draws stay on it too.
void fitOnScreen(QWidget& dialog) {
    const QRect outer = dialog.frameGeometry();
    auto screen = Screen::screenForRect(Rect(outer.x(), outer.y(), outer.width(), outer.height()));
    if (!screen) screen = Screen::screenWithMouse();
    if (!screen) screen = Screen::mainScreen();
    if (!screen) return;
    const Rect room = screen->visibleFrame();
    const QSize frame = outer.size() - dialog.size();
    const QSize fitting(std::min(dialog.width(), int(room.width()) - frame.width()),
                        std::min(dialog.height(), int(room.height()) - frame.height()));
    if (fitting != dialog.size()) dialog.resize(fitting.expandedTo(dialog.minimumSize()));
    const QSize size = dialog.size() + frame;
    const int x = std::clamp(outer.x(), int(room.minX()), std::max(int(room.minX()), int(room.maxX()) - size.width()));
    const int y = std::clamp(outer.y(), int(room.minY()), std::max(int(room.minY()), int(room.maxY()) - size.height()));
    if (QPoint(x, y) != outer.topLeft()) dialog.move(x, y);
}

// --- file panels

// Greys out what the panel's delegate does not enable.
class EnabledByDelegate : public QSortFilterProxyModel {
public:
    EnabledByDelegate(SavePanel& panel, std::shared_ptr<OpenSavePanelDelegate> delegate)
        : panel_(panel), delegate_(std::move(delegate)) {}

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || !delegate_) return f;
        const std::string path = fromQString(files->filePath(mapToSource(index)));
        if (!delegate_->panelShouldEnableURL(panel_, URL::fileURL(path)))
            f &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return f;
    }

private:
    SavePanel& panel_;
    std::shared_ptr<OpenSavePanelDelegate> delegate_;
};

// The icon and kind of each file listed, told from its name alone. The
// desktop's own provider (and the kind column) read the first bytes of
// every file whose name says nothing, on the window's thread: a file whose
// read never ends (those of /proc, one on a network volume that does not
// answer) held the dialog, and with it the whole program, for good.
class KindsByName : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::icon(info);
        const QMimeType kind = byName(info);
        QIcon icon = QIcon::fromTheme(kind.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(kind.genericIconName());
        return icon.isNull() ? QFileIconProvider::icon(File) : icon;
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::type(info);
        const QMimeType kind = byName(info);
        return kind.comment().isEmpty() ? kind.name() : kind.comment();
    }

private:
    QMimeType byName(const QFileInfo& info) const {
        return names_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase names_;
};

// Asks the delegate to validate the choice before the dialog closes; a
// refused choice keeps it open and says why.
class PanelDialog : public QFileDialog {
public:
    PanelDialog(SavePanel& panel, QWidget* parent) : QFileDialog(parent), panel_(panel) {}

    void accept() override {
        // The name typed is taken: its list of completions is done with. A
        // folder entered by its typed name left it open, empty, over the
        // dialog, and the next click anywhere in the dialog only closed it.
        hideCompletions();
        if (const auto name = typedNameWithQuote()) {
            acceptTypedName(*name);
            return;
        }
        if (const auto name = typedNameToComplete()) {
            acceptTypedName(*name);
            return;
        }
        if (!validated(selectedFiles())) return;
        QFileDialog::accept();
    }

    // What was chosen: the name typed, when it was taken here, else the
    // dialog's own choice.
    QStringList chosenFiles() const { return typed_.isEmpty() ? selectedFiles() : QStringList{typed_}; }

private:
    bool validated(const QStringList& files) {
        // A name typed into the field passes the dialog's filter: a file of
        // another type was taken, and the panel then gave up without a word
        // (Import with a file of another kind typed or pasted).
        if (const auto* open = dynamic_cast<const OpenPanel*>(&panel_)) {
            for (const QString& file : files) {
                const URL url = URL::fileURL(fromQString(file));
                if (QFileInfo(file).isDir() || open->allowsFile(url)) continue;
                QStringList endings;
                for (const auto& type : panel_.allowedFileTypes()) endings << QStringLiteral(".") + toQString(type);
                warn(QStringLiteral("\u201C%1\u201D cannot be chosen here: choose a file ending in %2.")
                         .arg(QFileInfo(file).fileName(), endings.join(QStringLiteral(" or "))));
                return false;
            }
        }
        if (auto delegate = panel_.delegate()) {
            for (const QString& file : files) {
                std::string error;
                if (delegate->panelValidateURL(panel_, URL::fileURL(fromQString(file)), error)) continue;
                warn(toQString(error.empty() ? "This location cannot be chosen." : error));
                return false;
            }
        }
        return true;
    }

    void warn(const QString& text) {
        auto* message = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->open();
    }

    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    void hideCompletions() {
        auto* field = nameField();
        auto* completer = field ? field->completer() : nullptr;
        if (completer && completer->popup()) completer->popup()->hide();
    }

    // The text of the name field when it holds a double quote and is one
    // name. The dialog reads every such text as a list of quoted names
    // ("a" "b"), in every mode: typed 'say "hi".txt' it looked for "hi"
    // and said the file was not found, or took another file named hi. Only
    // a panel that takes several files reads a list, and only a text in the
    // list's form that names no file as a whole.
    std::optional<QString> typedNameWithQuote() const {
        auto* field = nameField();
        if (!field || !field->text().contains(QLatin1Char('"'))) return std::nullopt;
        const QString text = field->text();
        if (fileMode() == ExistingFiles && !QFileInfo::exists(pathOf(text))) {
            const QStringList parts = text.split(QLatin1Char('"'));
            bool list = parts.size() % 2 == 1;
            for (int i = 0; list && i < parts.size(); i += 2) list = parts[i].trimmed().isEmpty();
            if (list) return std::nullopt;
        }
        return text;
    }

    // Whether a file named `name` gets the panel's first extension: it has
    // none of those the panel allows. The panel adds it to the name chosen,
    // whatever the dialog did.
    bool lacksAllowedExtension(const QString& name) const {
        bool anyExtension = false;
        const QString suffix = QFileInfo(name).suffix();
        for (const auto& type : panel_.allowedFileTypes()) {
            if (type.empty() || type.find('.') != std::string::npos) continue;
            anyExtension = true;
            if (suffix.compare(toQString(type), Qt::CaseInsensitive) == 0) return false;
        }
        return anyExtension;
    }

    // The text of a save dialog's name field when it holds a dot but none of
    // the panel's extensions ("backup 18.12", "list.txt"). The dialog takes a
    // dot for an extension of its own, adds none, and asks about replacing
    // the file of the name as typed; the panel then adds its extension, and
    // an existing "backup 18.12.csv" was replaced without a word.
    std::optional<QString> typedNameToComplete() const {
        auto* field = nameField();
        if (acceptMode() != AcceptSave || !field) return std::nullopt;
        const QString text = field->text();
        const QString path = pathOf(text);
        if (!QFileInfo(path).fileName().contains(QLatin1Char('.')) || QFileInfo(path).isDir() ||
            !lacksAllowedExtension(path))
            return std::nullopt;
        return text;
    }

    QString pathOf(const QString& name) const {
        if (name.startsWith(QStringLiteral("~/")))
            return QDir(toQString(Paths::home().string())).absoluteFilePath(name.mid(2));
        return directory().absoluteFilePath(name);
    }

    // The dialog's own steps for a typed name, on the whole name: a folder
    // is entered (or, choosing folders, chosen); an open panel's file must
    // be there; a save panel completes the name and asks before replacing.
    void acceptTypedName(const QString& name) {
        QString path = pathOf(name);
        QFileInfo info(path);
        if (fileMode() == Directory) {
            if (!info.isDir()) {
                warn(tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.").arg(name));
                return;
            }
        } else if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            nameField()->clear();
            return;
        } else if (acceptMode() == AcceptOpen) {
            if (!info.exists()) {
                warn(tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(name));
                return;
            }
        } else {
            if (!defaultSuffix().isEmpty() && lacksAllowedExtension(info.fileName()))
                info = QFileInfo(path += QLatin1Char('.') + defaultSuffix());
            if (info.exists() && !testOption(DontConfirmOverwrite) &&
                QMessageBox::warning(this, windowTitle(),
                                     tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        if (!validated({info.absoluteFilePath()})) return;
        typed_ = info.absoluteFilePath();
        QDialog::accept();
    }

    SavePanel& panel_;
    QString typed_;
};

PanelAnswer runPanel(SavePanel& panel, OpenPanel* open) {
    // Outlives the dialog, whose file list asks it until the list is gone.
    KindsByName kinds;
    PanelDialog dialog(panel, dialogParent());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    keepAboveOurWindows(dialog);
    dialog.setIconProvider(&kinds);
    dialog.setWindowModality(Qt::ApplicationModal);
    const std::string title = panel.title().empty() ? panel.message() : panel.title();
    if (!title.empty()) dialog.setWindowTitle(toQString(title));
    if (!panel.prompt().empty()) dialog.setLabelText(QFileDialog::Accept, toQString(panel.prompt()));
    if (!panel.nameFieldLabel().empty()) dialog.setLabelText(QFileDialog::FileName, toQString(panel.nameFieldLabel()));
    // A panel that names no folder opens in the user's home, as the
    // desktop's dialogs do, not in whatever folder the program was started
    // from.
    dialog.setDirectory(toQString(panel.directoryURL().isEmpty() ? Paths::home().string() : panel.directoryURL().path()));
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories());
    if (panel.showsHiddenFiles()) dialog.setFilter(dialog.filter() | QDir::Hidden);
    QStringList patterns;
    for (const auto& type : panel.allowedFileTypes())
        if (!type.empty() && type.find('.') == std::string::npos) patterns << QStringLiteral("*.") + toQString(type);
    if (!patterns.isEmpty()) dialog.setNameFilter(QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' '))));
    if (open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (open->canChooseDirectories() && !open->canChooseFiles()) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
        } else {
            dialog.setFileMode(open->allowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without the panel's extension gets it, and before the
        // question about replacing a file is asked: completed by the name
        // filter alone, only after that question, "mine" replaced an
        // existing "mine.csv" without a word.
        if (!patterns.isEmpty()) dialog.setDefaultSuffix(patterns.front().mid(2));
        if (!panel.nameFieldStringValue().empty()) dialog.selectFile(toQString(panel.nameFieldStringValue()));
    }
    if (auto delegate = panel.delegate()) dialog.setProxyModel(new EnabledByDelegate(panel, delegate));

    // Files and folders both: the dialog opens a file (a folder opened with
    // it is entered), and a button of its own takes the folder highlighted,
    // or the one shown.
    QString chosenFolder;
    if (open && open->canChooseDirectories() && open->canChooseFiles()) {
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
            QPushButton* folderButton = buttons->addButton(QStringLiteral("Choose Folder"), QDialogButtonBox::ActionRole);
            folderButton->setObjectName(QStringLiteral("chooseFolderButton"));
            QObject::connect(folderButton, &QPushButton::clicked, &dialog, [&dialog, &chosenFolder] {
                const QStringList selected = dialog.selectedFiles();
                const QFileInfo highlighted(selected.isEmpty() ? QString() : selected.front());
                chosenFolder = highlighted.isDir() ? highlighted.absoluteFilePath() : dialog.directory().absolutePath();
                static_cast<QDialog&>(dialog).done(QDialog::Accepted);
            });
        }
    }

    auto app = Application::shared();
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::finished, [&](int result) {
        accepted = result == QDialog::Accepted;
        app->stopModal();
    });
    {
        const KeyboardInDialog shown;
        app->runModalSession([&] {
            dialog.open();
            fitOnScreen(dialog);
        });
    }
    PanelAnswer answer;
    if (!accepted) return answer;
    answer.response = modalresponse::ok;
    if (!chosenFolder.isEmpty()) {
        answer.urls.push_back(URL::fileURL(fromQString(chosenFolder), true));
        return answer;
    }
    // A dialog of folders hands back folders, and a folder's URL ends in a
    // slash, as the folder button's does: the same folder chosen either way
    // is one location, not two.
    const bool folders = dialog.fileMode() == QFileDialog::Directory;
    for (const QString& file : dialog.chosenFiles()) answer.urls.push_back(URL::fileURL(fromQString(file), folders));
    return answer;
}

// --- menus

struct MenuChoice {
    std::shared_ptr<MenuItem> chosen;
    bool closed = false;
};

bool choosable(const QAction& action) { return !action.isSeparator() && action.isEnabled() && action.isVisible(); }

// A menu that can say where its style draws an item's title.
class PoppedUpMenu : public QMenu {
public:
    using QMenu::QMenu;

    // How far from the menu's left edge the first ink of `action`'s title
    // lies; none when its style draws none.
    std::optional<int> titleInk(QAction* action) {
        QStyleOptionMenuItem o;
        initStyleOption(&o, action);
        const QRect place = actionGeometry(action);
        if (o.text.isEmpty() || place.isEmpty()) return std::nullopt;
        o.rect = QRect(QPoint(0, 0), place.size());
        o.state &= ~(QStyle::State_Selected | QStyle::State_Sunken);
        // The title alone, in black: the check mark and the picture are ink
        // too, and their column keeps its room without them.
        o.checkType = QStyleOptionMenuItem::NotCheckable;
        o.checked = false;
        o.icon = QIcon();
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            o.palette.setColor(role, Qt::black);
        QImage drawn(place.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            painter.setFont(o.font);
            style()->drawControl(QStyle::CE_MenuItem, &o, &painter, this);
        }
        const auto ink = firstInkColumn(drawn);
        return ink ? std::optional<int>(place.x() + *ink) : std::nullopt;
    }
};

// A letter typed in an open menu goes to the next item whose title starts
// with it, round past the end, as in the desktop's lists. The titles carry
// no access keys of their own (an "&" in them is text), and Qt's search by
// typing is off in this style and would look for the letter anywhere in
// the title. Home and End go to the first and the last item that can be
// chosen, as in the desktop's menus; Qt's menus ignored them, and a long
// menu's far end was reached only by the arrows.
class MenuTypeToFind : public QObject {
public:
    explicit MenuTypeToFind(QMenu& menu) : QObject(&menu) { menu.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            QAction* target = nullptr;
            for (QAction* action : menu->actions()) {
                if (!choosable(*action)) continue;
                target = action;
                if (key->key() == Qt::Key_Home) break;
            }
            if (target) menu->setActiveAction(target);
            return true;
        }
        if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
        const QString typed = key->text();
        // Space and Return keep their meaning: they take the item.
        if (typed.size() != 1 || !typed[0].isPrint() || typed[0].isSpace()) return false;
        const QList<QAction*> actions = menu->actions();
        const qsizetype count = actions.size();
        const qsizetype from = actions.indexOf(menu->activeAction());  // -1: from the top
        for (qsizetype step = 1; step <= count; ++step) {
            QAction* action = actions[(from + step + count) % count];
            QString title = action->text();
            title.replace(QLatin1String("&&"), QLatin1String("&"));
            if (choosable(*action) && title.startsWith(typed, Qt::CaseInsensitive)) {
                menu->setActiveAction(action);
                break;
            }
        }
        return true;
    }
};

// The picture drawn in its highlighted colour around everything `pixmap`
// draws, `reach` pixels wide, the pixmap itself on top.
QPixmap withHalo(const QPixmap& pixmap, const QColor& colour, int reach) {
    const QImage shape = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    const int w = shape.width(), h = shape.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int alpha = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                if (y + dy < 0 || y + dy >= h) continue;
                const auto* near = reinterpret_cast<const QRgb*>(shape.constScanLine(y + dy));
                for (int dx = -reach; dx <= reach; ++dx)
                    if (x + dx >= 0 && x + dx < w && dx * dx + dy * dy <= reach * reach + reach)
                        alpha = std::max(alpha, qAlpha(near[x + dx]));
            }
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), shape);
    painter.end();
    return QPixmap::fromImage(out);
}

// How our menus differ from Fusion's own:
// - Fusion draws a menu's separator a shade off the window's colour, which
//   on a dark palette is the menu's own: the menu's groups ran together.
//   There it is drawn a quarter of the way to the text's colour; a light
//   palette and other styles keep their own line.
// - A highlighted item's picture is drawn as it is, on the highlight: a
//   coloured one of about the highlight's colour vanished (the blue tray
//   pictures offered in the settings, a blue colour swatch). It gets a rim
//   in the highlighted text's colour, as the item's title has.
class MenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator &&
            (item->state & State_Selected) && (item->state & State_Enabled) && !item->icon.isNull()) {
            QStyleOptionMenuItem rimmed = *item;
            const int edge = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
            const qreal scale = painter->device()->devicePixelRatio();
            const QIcon::State state = item->checked ? QIcon::On : QIcon::Off;
            const QPixmap picture = item->icon.pixmap(QSize(edge, edge), scale, QIcon::Normal, state);
            rimmed.icon = QIcon();
            rimmed.icon.addPixmap(withHalo(picture, item->palette.highlightedText().color(), std::max(1, qRound(scale))),
                                  QIcon::Active, state);
            QProxyStyle::drawControl(element, &rimmed, painter, widget);
            return;
        }
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Separator ||
            !item->text.isEmpty() || item->palette.window().color().lightness() >= 128) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QColor back = item->palette.window().color(), text = item->palette.windowText().color();
        const auto mix = [](float a, float b) { return a * 0.75f + b * 0.25f; };
        QColor line;
        line.setRgbF(mix(back.redF(), text.redF()), mix(back.greenF(), text.greenF()), mix(back.blueF(), text.blueF()));
        constexpr int margin = 5;
        const qreal y = item->rect.center().y() + 0.5;
        painter->save();
        painter->setPen(line);
        painter->drawLine(QPointF(item->rect.left() + margin, y), QPointF(item->rect.right() - margin, y));
        painter->restore();
    }
};

// The style our menus are drawn in: the application's, its separators
// and highlighted pictures mended where it is Fusion. One for the process.
QStyle* menuStyle() {
    static QPointer<QStyle> style;
    if (style) return style;
    QStyle* app = QApplication::style();
    if (!app || app->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return nullptr;
    style = new MenuStyle(QStyleFactory::create(app->name()));
    style->setParent(qApp);
    return style;
}

void useMenuStyle(QMenu& menu) {
    if (QStyle* style = menuStyle()) menu.setStyle(style);
}

// An alert's "Do not show this message again" is the toolkit's own check
// box, which the style alone draws: in a dark palette Fusion drew its empty
// box in about the alert's colours, and nobody saw that there was a box to
// tick. It gets the faint frame the kit's check boxes get there.
class CheckBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if ((element == CE_CheckBox || element == CE_RadioButton) && button && baseStyle())
            outlineIndicatorIfUnseen(*painter, *baseStyle(), *button, element == CE_RadioButton);
    }
};

// The style of the check boxes Qt's own dialogs show for us: the
// application's, the boxes mended. One for the process.
QStyle* checkBoxStyle() {
    static QPointer<QStyle> style;
    if (style) return style;
    QStyle* app = QApplication::style();
    if (!app) return nullptr;
    QStyle* base = QStyleFactory::create(app->name());
    if (!base) return nullptr;
    style = new CheckBoxStyle(base);
    style->setParent(qApp);
    return style;
}

void fillMenu(QMenu& qmenu, Menu& menu, MenuChoice& choice, std::map<const MenuItem*, QAction*>& actions) {
    for (const auto& item : menu.items()) {
        if (item->isHidden()) continue;
        if (item->isSeparatorItem()) {
            qmenu.addSeparator();
            continue;
        }
        QString title = toQString(item->title());
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (auto submenu = item->submenu()) {
            QMenu* sub = qmenu.addMenu(title);
            useMenuStyle(*sub);
            new MenuTypeToFind(*sub);
            fillMenu(*sub, *submenu, choice, actions);
            sub->setEnabled(item->isEnabled());
            actions[item.get()] = sub->menuAction();
            continue;
        }
        QAction* action = qmenu.addAction(title);
        action->setEnabled(item->isEnabled());
        if (item->state() != ControlStateValue::off) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (auto image = item->image()) action->setIcon(iconOfImage(*image));
        else if (!item->imageName().empty())
            if (auto named = Image::imageNamed(item->imageName())) action->setIcon(iconOfImage(*named));
        if (!item->toolTip().empty()) action->setToolTip(toQString(item->toolTip()));
        std::weak_ptr<MenuItem> weak = item;
        QObject::connect(action, &QAction::triggered, [&choice, weak] { choice.chosen = weak.lock(); });
        actions[item.get()] = action;
    }
}

// The theme's icon of an alert's kind, at the size the style gives alert
// icons and at the box's scale; none when the theme has none. Qt's own
// look-up scales the theme's largest picture up to that size, and the
// themes here keep the coloured dialog icons as pictures of at most 48
// pixels: at scale 2 the icon came out blurred. A drawing is drawn at the
// size itself; a larger picture is scaled down to it; a smaller one is
// shown pixel for pixel in the middle of the icon's place, smaller but sharp.
std::optional<QPixmap> alertIcon(AlertStyle style, const QMessageBox& box) {
    const char* name = style == AlertStyle::critical ? "dialog-error"
                       : style == AlertStyle::warning ? "dialog-warning"
                                                      : "dialog-information";
    const int edge = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    const qreal scale = box.devicePixelRatioF();
    // Asked for far more than needed, the theme gives its largest picture,
    // or its drawing drawn large.
    const auto image = themeicons::iconNamed({name}, Size(edge * 4, edge * 4));
    if (!image || image->representations().empty()) return std::nullopt;
    const auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(image->representations().front());
    const QImage picture = bitmap ? decodedImage(*bitmap) : QImage();
    if (picture.isNull()) return std::nullopt;
    const QSize place(qCeil(edge * scale), qCeil(edge * scale));
    const QSize drawn = picture.width() > place.width() || picture.height() > place.height()
                            ? picture.size().scaled(place, Qt::KeepAspectRatio)
                            : picture.size();
    QImage canvas(place, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QPoint at((place.width() - drawn.width()) / 2, (place.height() - drawn.height()) / 2);
        painter.drawImage(QRect(at, drawn), picture);
    }
    canvas.setDevicePixelRatio(scale);
    return QPixmap::fromImage(canvas);
}

// The widest a line of an alert's text can be: the box grows with its
// text up to a limit of its own (the screen's width less room at the sides,
// or the whole of a small screen), less its icon and margins.
int widestAlertLine(const QMessageBox& box) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    return std::max(120, boxLimit - 160);
}

// `text` with a place to break (a zero-width space) after every character of
// each run that has nowhere to break and is wider than `room`: a file's name
// or path can be such a run, and the box, which wraps its text only at the
// places the text offers, cut it at its edge. The rest wraps as it did.
QString breakableWhereTooWide(const QString& text, const QFontMetrics& metrics, int room) {
    if (metrics.horizontalAdvance(text) <= room) return text;
    QString out;
    out.reserve(text.size() * 2);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        const QString run = text.mid(at, end - at);
        if (metrics.horizontalAdvance(run) > room) {
            // Between characters as the reader sees them, so that no accent
            // or emoji sequence is torn apart.
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run);
            qsizetype from = 0;
            for (qsizetype to = characters.toNextBoundary(); to != -1 && from < run.size();
                 to = characters.toNextBoundary()) {
                out += QStringView(run).mid(from, to - from);
                if (to < run.size()) out += QChar(0x200B);
                from = to;
            }
        } else {
            out += run;
        }
        for (at = end; at < text.size() && text.at(at).isSpace(); ++at) out += text.at(at);
    }
    return out;
}

}  // namespace

AlertAnswer QtModalPresenter::runAlert(Alert& alert) {
    QMessageBox box(dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    keepAboveOurWindows(box);
    box.setWindowTitle(toQString(untitledWindowTitle()));
    if (auto icon = alert.icon()) {
        box.setIconPixmap(pixmapOfImage(*icon, QSizeF(64, 64), box.devicePixelRatioF()));
    } else if (auto pictured = alertIcon(alert.alertStyle(), box)) {
        box.setIconPixmap(*pictured);
    } else {
        switch (alert.alertStyle()) {
            case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
            case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
            case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
        }
    }
    const QFontMetrics metrics(box.font());
    const int room = widestAlertLine(box);
    box.setText(breakableWhereTooWide(toQString(alert.messageText()), metrics, room));
    box.setInformativeText(breakableWhereTooWide(toQString(alert.informativeText()), metrics, room));
    // Escape answers with the button that has it, else with a "Cancel" that
    // stands first (and so has Return), else with a lone button: an alert
    // that asks should always let Escape say no.
    const auto& kitButtons = alert.buttons();
    std::optional<std::size_t> escapeIndex;
    for (std::size_t i = 0; i < kitButtons.size() && !escapeIndex; ++i)
        if (kitButtons[i]->keyEquivalent() == "\x1b") escapeIndex = i;
    for (std::size_t i = 0; i < kitButtons.size() && !escapeIndex; ++i)
        if (kitButtons[i]->title() == "Cancel") escapeIndex = i;
    if (!escapeIndex && kitButtons.size() == 1) escapeIndex = 0;
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < kitButtons.size(); ++i) {
        const bool escape = escapeIndex == i;
        const auto role = i == 0 ? QMessageBox::AcceptRole : escape ? QMessageBox::RejectRole : QMessageBox::ActionRole;
        QPushButton* q = box.addButton(toQString(kitButtons[i]->title()), role);
        buttons.push_back(q);
        if (escape) box.setEscapeButton(q);
    }
    if (!buttons.empty()) box.setDefaultButton(buttons.front());
    QCheckBox* suppression = nullptr;
    if (alert.showsSuppressionButton()) {
        auto button = alert.suppressionButton();
        suppression = new QCheckBox(toQString(button->title()));
        if (QStyle* style = checkBoxStyle()) suppression->setStyle(style);
        suppression->setChecked(button->state() == ControlStateValue::on);
        box.setCheckBox(suppression);
    }

    auto app = Application::shared();
    std::optional<std::size_t> clicked;
    QObject::connect(&box, &QMessageBox::buttonClicked, [&](QAbstractButton* b) {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == b) clicked = i;
    });
    QObject::connect(&box, &QDialog::finished, [&] { app->stopModal(); });
    {
        const KeyboardInDialog shown;
        app->runModalSession([&] {
            box.open();
            fitOnScreen(box);
        });
    }
    AlertAnswer answer;
    answer.response = clicked ? Alert::responseForButton(*clicked) : modalresponse::cancel;
    if (suppression) answer.suppressionChecked = suppression->isChecked();
    return answer;
}

PanelAnswer QtModalPresenter::runOpenPanel(OpenPanel& panel) { return runPanel(panel, &panel); }
PanelAnswer QtModalPresenter::runSavePanel(SavePanel& panel) { return runPanel(panel, nullptr); }

QMenu* QtModalPresenter::shownMenu() { return currentMenu(); }

void QtModalPresenter::fitShownDialogsAndMenus() {
    // The kit's own windows are fitted by the kit; these are Qt's. A menu
    // open while its monitor went, or the screen shrank, stayed where no
    // screen showed it, holding the keyboard and the pointer: the next click
    // anywhere only closed it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (qobject_cast<QDialog*>(widget) || qobject_cast<QMenu*>(widget)))
            fitOnScreen(*widget);
}

namespace {

// Where `shown` goes, asked for at `where` (the place of `at`, else of its
// top-left corner) by `view`, with `location` in the view's bounds: clear of
// the view when the point lies on its edge or outside it (a button's menu),
// clear of the point when inside (a menu at the pointer).
QPoint placeClearOf(QMenu& shown, QPoint where, QAction* at, const View& view, Point location) {
    if (at) where.ry() -= shown.actionGeometry(at).y();
    QRect anchor(where, QSize(0, 0));
    const Rect b = view.bounds();
    const bool inside = location.x > b.minX() && location.x < b.maxX() && location.y > b.minY() && location.y < b.maxY();
    if (const auto frame = view.frameInScreen(); frame && !inside)
        anchor = QRectF(frame->minX(), frame->minY(), frame->width(), frame->height()).toAlignedRect();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return where;
    return menuPlacement(where, shown.sizeHint(), anchor, screen->availableGeometry());
}

}  // namespace

namespace {

// A menu holds the keyboard and the pointer while it is open: that is how a
// click elsewhere or Escape closes it. Qt tries once, as the menu opens,
// and leaves it there when another program holds them then (a screen
// locker, another program's menu, the tray host still holding the press
// that asked for the menu): the menu stayed open for good, deaf to clicks
// elsewhere and to keys, and the program waited on it. It takes them as
// soon as the other program lets go.
void takeInputOnceFree(QMenu& menu) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* retry = new QTimer(&menu);
    retry->setInterval(50);
    QObject::connect(retry, &QTimer::timeout, &menu, [&menu, retry] {
        QWindow* window = menu.windowHandle();
        if (!menu.isVisible() || !window) {
            retry->stop();
            return;
        }
        // Taking again what the menu holds already changes nothing.
        if (window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true)) retry->stop();
    });
    retry->start();
}

}  // namespace

std::shared_ptr<MenuItem> QtModalPresenter::popUpMenu(Menu& menu, const std::shared_ptr<MenuItem>& positioningItem,
                                                      Point location, const std::shared_ptr<View>& view) {
    // Shared with the deferred close, which a run ended early would outlive.
    auto choice = std::make_shared<MenuChoice>();
    std::map<const MenuItem*, QAction*> actions;
    PoppedUpMenu qmenu(keyWindowWidget());
    if (menu.minimumWidth() > 0) qmenu.setMinimumWidth(int(menu.minimumWidth()));
    useMenuStyle(qmenu);
    fillMenu(qmenu, menu, *choice, actions);
    new MenuTypeToFind(qmenu);
    // Where: a point in the view's window, or on the screen.
    Point global = location;
    if (view) {
        if (auto window = view->window()) {
            // Placed again since it last had the focus, the window may not
            // have been told where (weston's window manager tells no
            // XWayland window): the menu went where it had been.
            if (auto* widget = qobject_cast<WindowWidget*>(QtKitBackend::widgetOf(*window)))
                widget->takePlaceFromServer();
            const Point inWindow = view->convertPointToWindow(location);
            global = window->frame().origin + inWindow;
        }
    }
    QAction* at = nullptr;
    if (positioningItem)
        if (auto it = actions.find(positioningItem.get()); it != actions.end()) at = it->second;
    // The choice is made when the action triggers, just after the menu hid:
    // the run ends on the next turn, when both have been heard.
    QObject::connect(&qmenu, &QMenu::aboutToHide, [choice] {
        QTimer::singleShot(0, [choice] { choice->closed = true; });
    });
    QPointer<QMenu> outer = currentMenu();
    currentMenu() = &qmenu;
    QPoint where(int(std::lround(global.x)), int(std::lround(global.y)));
    // A pop-up button's menu covers it on purpose, its current item over the
    // button's title; any other menu a view opens stays clear of the view.
    if (view && !std::dynamic_pointer_cast<PopUpButton>(view)) {
        where = placeClearOf(qmenu, where, at, *view, location);
        at = nullptr;
    }
    if (const auto button = std::dynamic_pointer_cast<PopUpButton>(view)) {
        // The item's title over the button's, and the menu reaching at least
        // to the button's right edge: put at the button's left edge, the
        // menu's check column pushed its titles right of the button's, and a
        // menu of short titles was narrower than the button.
        const QSize size(int(std::lround(button->bounds().width())), int(std::lround(button->bounds().height())));
        int shift = 0;
        if (at && positioningItem && !positioningItem->title().empty()) {
            const auto inMenu = qmenu.titleInk(at);
            const auto onButton = popUpButtonTitleInk(positioningItem->title(),
                                                      button->font().value_or(defaultTextFont()), button->isBordered(), size);
            if (inMenu && onButton) shift = *inMenu - *onButton;
        }
        where.rx() -= shift;
        qmenu.setMinimumWidth(std::max(qmenu.minimumWidth(), size.width() + std::max(0, shift)));
    }
    qmenu.popup(where, at);
    takeInputOnceFree(qmenu);
    // A pop-up button's menu opens at its chosen item, the current one as in
    // a combo box: the arrow keys go on from it and Return takes it.
    if (at && std::dynamic_pointer_cast<PopUpButton>(view)) qmenu.setActiveAction(at);
    // Any other menu opened from the keyboard (Space or Return on a button,
    // the Menu key) starts on its first item that can be chosen, as the
    // desktop's menus do, so Return takes it; opened by the mouse it starts
    // on none, the pointer highlighting what it rests on.
    const auto opening = Application::shared()->currentEvent();
    if (!qmenu.activeAction() && opening && opening->type == EventType::keyDown) {
        const QList<QAction*> shown = qmenu.actions();
        const auto first = std::find_if(shown.begin(), shown.end(), [](QAction* a) { return choosable(*a); });
        if (first != shown.end()) qmenu.setActiveAction(*first);
    }
    RunLoop::main().run(RunLoopMode::eventTracking, [choice] { return choice->closed; });
    currentMenu() = outer;
    return choice->chosen;
}

}  // namespace platform::qt
