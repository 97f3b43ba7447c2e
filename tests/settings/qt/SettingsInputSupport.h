#pragma once
// The settings window, its panes, the configuration window and the dialogs
// shown by the Qt backend (offscreen) for the tests that work them with real
// input: the program's scenes and images, a recording workspace, a headless
// hotkey service and the settings loaded as a launch loads them.

#include <QString>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "exchange/ExportData.h"
#include "hotkeys/HotKeyCenter.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

class SettingsInputTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        workspace = platform::RecordingWorkspace::make();
        platform::Workspace::setShared(workspace);
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        frelt::registerInterfaceResources();
        frelt::installShellRequests();
        (void)frelt::FreltManager::shared();
    }

    static frelt::Configuration& config() { return *frelt::AppDelegate::shared()->config; }

    static std::shared_ptr<platform::Window> show(frelt::FreltWindowEnum kind) {
        auto window = frelt::FreltWindow::showWindow(false, kind);
        settle();
        return window;
    }

    // Points of a control's parts, in its window's content coordinates.
    // The middle of the segment as the control lays it out (its segments
    // need not be of equal width).
    static platform::Point segmentPoint(const platform::SegmentedControl& control, long segment) {
        const platform::Rect b = control.bounds();
        double from = -1, to = -1;
        for (double x = b.minX() + 0.25; x < b.maxX(); x += 0.5) {
            if (control.segmentAtPoint(platform::Point{x, b.midY()}) != segment) continue;
            if (from < 0) from = x;
            to = x;
        }
        return control.convertPointToWindow(platform::Point{from < 0 ? b.minX() : (from + to) / 2, b.midY()});
    }
    static platform::Point rowPoint(const platform::TableView& table, long row, double x = -1) {
        const platform::Rect r = table.rectOfRow(row);
        return table.convertPointToWindow(platform::Point{x < 0 ? r.midX() : r.minX() + x, r.midY()});
    }

    // A click on a segment.
    static void clickSegment(const std::shared_ptr<platform::SegmentedControl>& control, long segment) {
        ASSERT_TRUE(control && control->window());
        userinput::click(*control->window(), segmentPoint(*control, segment));
        settle();
    }
    // A click on the pop-up button, then on its item (by title or place).
    static void choose(const std::shared_ptr<platform::PopUpButton>& popUp, const QString& title) {
        ASSERT_TRUE(popUp && popUp->window());
        const auto answer = userinput::chooseInMenu(title);
        userinput::click(*popUp);
        settle();
        EXPECT_TRUE(answer->done()) << "no menu showed for the pop-up button";
    }
    static void chooseAt(const std::shared_ptr<platform::PopUpButton>& popUp, int index) {
        ASSERT_TRUE(popUp && popUp->window());
        const auto answer = userinput::chooseInMenuAt(index);
        userinput::click(*popUp);
        settle();
        EXPECT_TRUE(answer->done()) << "no menu showed for the pop-up button";
    }
    static void clickOn(const std::shared_ptr<platform::View>& view) {
        ASSERT_TRUE(view && view->window()) << "the control is not in a window";
        userinput::click(*view);
        settle();
    }
    static std::shared_ptr<platform::TextView> editorOf(const std::shared_ptr<platform::TextField>& field) {
        return field ? field->currentEditor() : nullptr;
    }
    static bool isOn(const std::weak_ptr<platform::Button>& outlet) {
        const auto button = outlet.lock();
        return button && button->state() == platform::ControlStateValue::on;
    }
    static frelt::KeyCombo::Ptr combo(frelt::Key key, frelt::ModifierFlags flags) {
        return frelt::KeyCombo::make(key, flags);
    }
    static bool same(const frelt::KeyCombo::Ptr& a, const frelt::KeyCombo::Ptr& b) {
        return a && b ? *a == *b : a == b;
    }

    // `count` links, each with a long name and a tag (so that a copy of one
    // takes heap blocks), stored and read back from the settings as a start
    // reads them. Their names, in the store's order.
    std::vector<std::string> storeAndLoadLinks(int count) {
        config().loadConfig();
        const auto store = frelt::DataStorage::shared();
        store->allData()->removeAll();
        for (int i = 0; i < count; ++i) {
            auto entry = frelt::TableViewItem::initForURL("https://example.org/" + std::to_string(i),
                                                          "Überweisungsvorlage " + std::to_string(10000 + i), "");
            entry->setTags({"Finanzen|Überweisungen"});
            store->addToAllData(entry);
        }
        config().saveConfig(false);
        config().loadConfig();
        drain();
        std::vector<std::string> names;
        for (const auto& entry : *store->allData()->snapshot()) names.push_back(entry->name());
        return names;
    }
    // How many entries the settings hold.
    static std::size_t storedEntryCount() {
        const auto stored = config().defaults->dataForKey(frelt::DefaultsKeys::applicationData);
        if (!stored) return 0;
        const auto decoded = platform::KeyedUnarchiver::unarchiveTopLevelObject(*stored);
        return decoded && decoded.object.asArray() ? decoded.object.asArray()->size() : 0;
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
};

// The entries' archive of an export or a backup taking its time, as a large
// store's does: made on a worker, it waits until release() (five seconds at
// the most); made on the main thread, it tells that the window was held.
class SlowEntriesArchive {
public:
    SlowEntriesArchive() {
        frelt::ExportData::setStepFaultInjector([state = state_](frelt::ExportData::Step step) {
            if (step != frelt::ExportData::Step::entries) return false;
            if (platform::dispatch::isMainThread()) state->heldTheWindow = true;
            else state->waitedForRelease = state->released.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            return false;
        });
    }
    ~SlowEntriesArchive() {
        release();
        frelt::ExportData::setStepFaultInjector(nullptr);
    }
    SlowEntriesArchive(const SlowEntriesArchive&) = delete;
    SlowEntriesArchive& operator=(const SlowEntriesArchive&) = delete;

    void release() {
        if (!state_->releasedOnce.exchange(true)) state_->release.set_value();
    }
    bool heldTheWindow() const { return state_->heldTheWindow; }
    bool waitedForRelease() const { return state_->waitedForRelease; }

private:
    struct State {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> releasedOnce{false}, heldTheWindow{false}, waitedForRelease{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
