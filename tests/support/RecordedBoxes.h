#pragma once

// Message boxes recorded and answered instead of shown, for as long as the recorder lives: each box takes the
// next queued answer, or else the recorder's default for its buttons. The previous handler comes back when the
// recorder goes.
#include "framework/Application.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kx::test {

struct RecordedBox {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
    int answer = 0;
};

class RecordedBoxes {
public:
    // The answer a box gets when none is queued, from its flags.
    using DefaultAnswer = int (*)(uint32_t flags);

    explicit RecordedBoxes(DefaultAnswer defaultAnswer) : defaultAnswer_(defaultAnswer) {
        previous_ =
            fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t flags) {
                RecordedBox box{text, caption, flags, 0};
                int answer = hook ? hook(box) : 0;
                if (answer == 0 && !answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
                box.answer = answer != 0 ? answer : defaultAnswer_(flags);
                shown.push_back(box);
                return box.answer;
            });
    }
    ~RecordedBoxes() { fw::SetMessageBoxHandler(previous_); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    // Defaults: OK to every box; No to every box; No to a question and OK to the rest; the box's first button.
    static int Ok(uint32_t) { return fw::IDOK; }
    static int No(uint32_t) { return fw::IDNO; }
    static int NoOrOk(uint32_t flags) {
        const uint32_t buttons = flags & 0x0Fu;
        return buttons == fw::MB_YESNO || buttons == fw::MB_YESNOCANCEL ? fw::IDNO : fw::IDOK;
    }
    static int FirstButton(uint32_t flags) {
        switch (flags & 0x0Fu) {
        case fw::MB_YESNO:
        case fw::MB_YESNOCANCEL:
            return fw::IDYES;
        case 0x02: // abort, retry, ignore
            return 3;
        case 0x05: // retry, cancel
            return 4;
        default:
            return fw::IDOK;
        }
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : shown) {
            texts.push_back(box.text);
        }
        return texts;
    }

    // Every box shown so far, with the answer it got.
    std::vector<RecordedBox> shown;
    // Answers of the next boxes, first to last.
    std::deque<int> answers;
    // An answer from another place than the queue (e.g. a timer during a device operation); 0 takes the queue.
    std::function<int(const RecordedBox& box)> hook;

private:
    DefaultAnswer defaultAnswer_;
    fw::MessageBoxHandler previous_;
};

} // namespace kx::test
