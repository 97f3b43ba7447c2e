// The record of used applications that outlives the program: the newest
// start of each application is kept, and a file that another program or an
// older version left damaged gives the lines it can and loses none of them
// at the next record.

#include "platform/linux/ApplicationUsage.h"

#include <filesystem>
#include <fstream>

#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"
#include "support/FreltTest.h"
#include "support/TestLocale.h"

using namespace platform;

namespace {

class ApplicationUsageTest : public FreltTest {
protected:
    std::filesystem::path file() const { return Paths::dataHome() / "frelt" / "application-usage"; }
};

TEST_F(ApplicationUsageTest, KeepsTheNewestStartOfEachApplication) {
    EXPECT_TRUE(applicationusage::read().empty()) << "nothing is recorded before a first start";
    applicationusage::record({"/apps/a.desktop", "/apps/b.desktop"}, Date{100});
    applicationusage::record({"/apps/a.desktop"}, Date{300});
    // A report that arrives late does not move a start back in time.
    applicationusage::record({"/apps/b.desktop", "/apps/a.desktop"}, Date{200});
    drain();
    const std::map<std::string, Date> expected{{"/apps/a.desktop", Date{300}}, {"/apps/b.desktop", Date{200}}};
    EXPECT_EQ(applicationusage::read(), expected);
}

// The clock ran a day ahead while an application started, and was set
// right: its starts since were not recorded, being older than that one, and
// it stayed first among the recent applications at every start of Frelt. A
// start recorded a moment ahead is no wrong clock, but a report heard late.
TEST_F(ApplicationUsageTest, AStartRecordedWhileTheClockRanAheadGivesWayToTheStartsSince) {
    const double day = 24 * 60 * 60;
    applicationusage::record({"/apps/ahead.desktop"}, Date{1000 + day});
    applicationusage::record({"/apps/moment.desktop"}, Date{1000 + 60});
    drain();
    applicationusage::record({"/apps/ahead.desktop", "/apps/moment.desktop"}, Date{1000});
    drain();
    const std::map<std::string, Date> expected{{"/apps/ahead.desktop", Date{1000}},
                                               {"/apps/moment.desktop", Date{1000 + 60}}};
    EXPECT_EQ(applicationusage::read(), expected);
}

// A start recorded a day ahead by a run whose clock ran ahead, and one
// recorded in this run since: the later start reads as the later one, at
// every read of the run.
TEST_F(ApplicationUsageTest, AStartDatedAheadOfThisRunReadsAsOlderThanTheStartsOfTheRun) {
    const double day = 24 * 60 * 60;
    const double now = Date::now().secondsSinceReferenceDate;
    applicationusage::record({"/apps/ahead.desktop"}, Date{now + day});
    drain();
    const auto first = applicationusage::read();
    ASSERT_EQ(first.count("/apps/ahead.desktop"), 1u);
    EXPECT_LE(first.at("/apps/ahead.desktop").secondsSinceReferenceDate, Date::now().secondsSinceReferenceDate);
    applicationusage::record({"/apps/since.desktop"}, Date::now());
    drain();
    for (int read = 0; read < 2; ++read) {
        const auto dates = applicationusage::read();
        ASSERT_EQ(dates.size(), 2u);
        EXPECT_LT(dates.at("/apps/ahead.desktop"), dates.at("/apps/since.desktop"));
    }
}

TEST_F(ApplicationUsageTest, ADamagedFileGivesWhatItCanAndKeepsItAtTheNextRecord) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << "10.5 /apps/kept.desktop\n"
                             "garbage\n"
                             "12x /apps/bad-number.desktop\n"
                             "13 relative/path.desktop\n"
                             "nan /apps/not-a-number.desktop\n"
                             "14 /apps/with space.desktop\n"
                             "15";
    const std::map<std::string, Date> readable{{"/apps/kept.desktop", Date{10.5}},
                                               {"/apps/with space.desktop", Date{14}}};
    EXPECT_EQ(applicationusage::read(), readable);

    // A path that would break its line is not recorded.
    applicationusage::record({"/apps/new.desktop", "/apps/two\nlines.desktop", ""}, Date{20});
    drain();
    auto expected = readable;
    expected["/apps/new.desktop"] = Date{20};
    EXPECT_EQ(applicationusage::read(), expected);
}

// A German session writes and reads numbers with a decimal comma. The
// starts another language's session recorded (with a point) are read all
// the same and kept at the next record, which writes a point again; a comma
// that such a session once wrote reads as the point it stands for.
TEST_F(ApplicationUsageTest, AGermanSessionReadsAndKeepsWhatOtherLanguagesRecorded) {
    const TestLocale german("de_DE.UTF-8");
    if (!german.active()) GTEST_SKIP() << german.whyNot();
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << "300.250 /apps/english.desktop\n"
                             "200,500 /apps/german.desktop\n";
    const std::map<std::string, Date> before{{"/apps/english.desktop", Date{300.25}},
                                             {"/apps/german.desktop", Date{200.5}}};
    EXPECT_EQ(applicationusage::read(), before);

    applicationusage::record({"/apps/new.desktop"}, Date{400.125});
    drain();
    auto expected = before;
    expected["/apps/new.desktop"] = Date{400.125};
    EXPECT_EQ(applicationusage::read(), expected);
    EXPECT_EQ(readRegularFile(file(), 1 << 20),
              "400.125 /apps/new.desktop\n300.250 /apps/english.desktop\n200.500 /apps/german.desktop\n");
}

}  // namespace
