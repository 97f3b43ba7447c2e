#pragma once
// An environment variable a test changes, given back as it was when the
// test ends, whatever fails: set to its old value, or unset again.

#include <cstdlib>
#include <optional>
#include <string>

class EnvironmentKept {
public:
    // `afterRestore` runs once the value is back (tzset for TZ).
    explicit EnvironmentKept(std::string name, void (*afterRestore)() = nullptr)
        : name_(std::move(name)), afterRestore_(afterRestore) {
        if (const char* value = std::getenv(name_.c_str())) value_ = value;
    }
    ~EnvironmentKept() {
        if (value_) ::setenv(name_.c_str(), value_->c_str(), 1);
        else ::unsetenv(name_.c_str());
        if (afterRestore_) afterRestore_();
    }
    EnvironmentKept(const EnvironmentKept&) = delete;
    EnvironmentKept& operator=(const EnvironmentKept&) = delete;

private:
    std::string name_;
    std::optional<std::string> value_;
    void (*afterRestore_)();
};
