#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/TextView.h"
#include "support/FreltTest.h"

using namespace platform;

namespace {

class ContainerViewTest : public FreltTest {};

class LimitingDelegate : public SplitViewDelegate {
public:
    double constrainMaxCoordinate(SplitView&, double proposedMax, long) override { return std::min(proposedMax, 250.0); }
};

TEST_F(ContainerViewTest, SplitViewDividerKeepsMinimumWidthsAndDelegateLimits) {
    auto split = std::make_shared<SplitView>(Rect(0, 0, 401, 100));
    auto left = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto right = std::make_shared<View>(Rect(0, 0, 200, 100));
    split->addArrangedSubview(left);
    split->addArrangedSubview(right);
    split->setMinimumThickness(left, 120);
    split->setMinimumThickness(right, 100);
    split->setAutosaveName("mainSplitView");

    struct Case {
        double proposed, expected;
    };
    for (const Case& c : {Case{50, 120}, Case{180, 180}, Case{390, 300}}) {
        split->setPosition(c.proposed, 0);
        EXPECT_DOUBLE_EQ(split->positionOfDivider(0), c.expected) << c.proposed;
        EXPECT_DOUBLE_EQ(left->frame().width() + right->frame().width() + split->dividerThickness(), 401);
    }
    auto delegate = std::make_shared<LimitingDelegate>();
    split->setDelegate(delegate);
    split->setPosition(390, 0);
    EXPECT_DOUBLE_EQ(split->positionOfDivider(0), 250);
    EXPECT_DOUBLE_EQ(right->frame().minX(), 251);
}

TEST_F(ContainerViewTest, StackViewLaysOutVisibleViewsInOrder) {
    auto a = std::make_shared<View>(Rect(0, 0, 40, 10));
    auto hidden = std::make_shared<View>(Rect(0, 0, 40, 10));
    auto b = std::make_shared<View>(Rect(0, 0, 30, 10));
    hidden->setHidden(true);
    auto stack = StackView::withViews({a, hidden, b});
    stack->setOrientation(UserInterfaceLayoutOrientation::vertical);
    stack->setAlignment(LayoutAttribute::left);
    stack->setSpacing(5);
    stack->setFrame(Rect(0, 0, 100, 25));
    stack->layout();
    EXPECT_EQ(a->frame(), Rect(0, 0, 40, 10));
    EXPECT_EQ(b->frame(), Rect(0, 15, 30, 10));
    EXPECT_EQ(stack->fittingSize(), (Size{40, 25}));

    stack->removeArrangedSubview(a);
    EXPECT_EQ(a->superview(), stack) << "no longer arranged, still a subview";
    EXPECT_EQ(stack->arrangedSubviews().size(), 2u);
}

// Made lower than its rows (a popover fitted to a low screen), a column
// takes what is missing from the row that may be made lower, so the row
// below stays inside; given room again, that row gets its height back.
TEST_F(ContainerViewTest, AStackTooShortTakesTheMissingRoomFromItsCompressibleViewsAndGivesItBack) {
    auto top = std::make_shared<View>(Rect(0, 0, 100, 40));
    auto list = std::make_shared<View>(Rect(0, 0, 100, 200));
    auto buttons = std::make_shared<View>(Rect(0, 0, 100, 30));
    auto stack = StackView::withViews({top, list, buttons});
    stack->setCompressible(list);
    stack->setOrientation(UserInterfaceLayoutOrientation::vertical);
    stack->setDistribution(StackViewDistribution::gravityAreas);
    stack->setSpacing(10);
    struct Case {
        double height, listHeight;
    };
    for (const Case& c : {Case{290, 200}, Case{190, 100}, Case{50, 0}, Case{400, 200}}) {
        SCOPED_TRACE(c.height);
        stack->setFrame(Rect(0, 0, 100, c.height));
        stack->layout();
        EXPECT_EQ(top->frame(), Rect(0, 0, 100, 40));
        EXPECT_EQ(list->frame(), Rect(0, 50, 100, c.listHeight));
        EXPECT_EQ(buttons->frame(), Rect(0, 60 + c.listHeight, 100, 30));
    }
}

TEST_F(ContainerViewTest, TextViewInAScrollViewScrollsToTopAndEditsLikeAPerson) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 50));
    auto text = std::make_shared<TextView>(Rect(0, 0, 100, 400));
    scroll->setDocumentView(text);
    scroll->scrollToPoint({0, 1000});
    EXPECT_DOUBLE_EQ(scroll->documentVisibleRect().minY(), 350);
    text->scrollToBeginningOfDocument();
    EXPECT_DOUBLE_EQ(scroll->documentVisibleRect().minY(), 0);
    scroll->scrollToPoint({0, 100});
    scroll->scrollToTop();
    EXPECT_DOUBLE_EQ(scroll->documentVisibleRect().minY(), 0);

    text->setString("ab");
    text->doCommandBySelector("insertNewline:");  // not a field editor: a new line
    text->insertText("é");
    text->deleteBackward();                        // one character, two bytes
    EXPECT_EQ(text->string(), "ab\n");
    text->setEditable(false);
    text->insertText("x");
    EXPECT_EQ(text->string(), "ab\n");
    EXPECT_TRUE(text->isSelectable());
}

// Scrolled to the end of a document, then the document shrinks or the view
// grows: the view moves back to show the document's end, not what lies past it.
TEST_F(ContainerViewTest, AScrollViewStaysInsideItsDocumentWhenEitherChangesSize) {
    struct Case {
        const char* what;
        std::function<void(ScrollView&, View&)> change;
        double top;  // the visible rect's top afterwards
    };
    const std::vector<Case> cases{
        {"the document shrinks", [](ScrollView&, View& document) { document.setFrameSize({100, 120}); }, 70},
        {"the document shrinks below the view", [](ScrollView&, View& document) { document.setFrameSize({100, 20}); },
         0},
        {"the view grows", [](ScrollView& scroll, View&) { scroll.setFrame(Rect(0, 0, 100, 150)); }, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 50));
        auto document = std::make_shared<View>(Rect(0, 0, 100, 400));
        scroll->setDocumentView(document);
        scroll->scrollToPoint({0, 350});
        ASSERT_DOUBLE_EQ(scroll->documentVisibleRect().minY(), 350);
        c.change(*scroll, *document);
        EXPECT_DOUBLE_EQ(scroll->documentVisibleRect().minY(), c.top);
    }
}

}  // namespace
