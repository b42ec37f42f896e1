#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "host/messages.hpp"
#include "standin/console/input_reader.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// Takes inputs, and after each lets the host come to rest. Nothing here throws: what fails is shown as an error.
class Console : public Service<Console> {
public:
    enum class Echo { nothing, values };

    Console();

    void run(InputReader& reader, Echo echo = Echo::nothing);
    void run_file(const std::string& path);

    /// Queues text that is taken before the next typed input.
    void queue(std::string_view text) { queued_.emplace_back(text); }

    /// Runs a step and then the text that it has queued, ahead of any that was waiting.
    void with_queued_text(const std::function<void()>& step);

    /// Takes the answer from the inputs that are being run. Any other input closes the question.
    bool ask(const oli::Question& question);

    std::string prompt() const;

private:
    void take_all(InputReader& reader, Echo echo, void (Console::*after_each)());
    void take_queued_text();
    void come_to_rest();
    void start_requested_dialogs();

    std::deque<std::string> queued_;
    InputReader* typed_ = nullptr;
    bool asking_ = false;
    bool start_failed_ = false;
};

/// What `help` shows.
void show_help();

}  // namespace standin
