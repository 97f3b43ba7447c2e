#pragma once
// A locale of the C library for a test, as a user's session sets it (Qt sets
// the environment's locale at start): the rules of case, numbers and dates
// of another language, where the C library's own functions follow them.
// Build machines often install the C locale alone; then the locale is made
// once per test program with localedef into a temporary folder that LOCPATH
// names. Without localedef, active() is false and whyNot() says so.

#include <optional>
#include <string>

class TestLocale {
public:
    // `name` as the environment names it: "tr_TR.UTF-8".
    explicit TestLocale(const std::string& name);
    ~TestLocale();
    TestLocale(const TestLocale&) = delete;
    TestLocale& operator=(const TestLocale&) = delete;

    bool active() const { return active_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::string before_;
    std::optional<std::string> locpathBefore_;
    bool active_ = false;
    std::string whyNot_;
};
