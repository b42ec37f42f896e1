#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "standin/system/service.hpp"

namespace standin {

/// Everything that the host shows goes through here.
class Screen : public Service<Screen> {
public:
    enum class Kind { message, error, line };
    using Sink = std::function<void(Kind, const std::string& text)>;

    explicit Screen(Sink sink) : sink_{std::move(sink)} {}

    /// Messages and errors shorten numbers too long to read.
    void message(std::string_view text) const;
    void line(std::string_view text) { sink_(Kind::line, std::string{text}); }
    /// Always one line, which begins with the location.
    void error(std::string_view text);

    int errors_shown() const { return errors_shown_; }

    /// The file and line of the input that is being worked on; empty at the prompt.
    std::string location;

private:
    Sink sink_;
    int errors_shown_ = 0;
};

/// Runs a step, and shows whatever it throws as an error. Answers whether it ran to its end.
template <class Step>
bool showing_errors(Step step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Screen::get().error(error.what());
    } catch (...) {
        Screen::get().error("A step failed for an unknown reason.");
    }
    return false;
}

}  // namespace standin
