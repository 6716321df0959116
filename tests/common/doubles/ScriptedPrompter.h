#pragma once
// A prompter that answers from a script and remembers every text shown.
#include "platform/Prompter.h"

#include <deque>
#include <functional>
#include <vector>

namespace kx {

// Answers from a script, in order. When the script runs out it answers Ok/Yes-less defaults: Ok
// for Ok boxes, No for Yes/No, Cancel otherwise, and cancels inputs.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        QString title;
        Buttons buttons;
        bool input = false;
    };
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;
    std::vector<Shown> shown;
    // Runs while a box is up, before it is answered: a test stands in for a user who takes their time
    // (a real box runs the event loop meanwhile).
    std::function<void(const Shown&)> whileShown;

    Answer Ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
    std::optional<QString> Input(const QString& prompt, const QString& title, const QString& initial,
                                 bool masked) override;

    QStringList Texts() const;
    bool Saw(const QString& fragment) const;
};

} // namespace kx
