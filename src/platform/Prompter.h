#pragma once
// Modal questions and messages. Windows ask through this so tests can script the answers.
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace kx {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Question, Warning, Critical };
enum class Answer { Ok, Cancel, Yes, No, Retry };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A modal message box; returns the button pressed.
    virtual Answer Ask(const QString& text, const QString& title, Buttons buttons, Icon icon) = 0;
    // A modal input box; std::nullopt when cancelled. Masked hides what is typed.
    virtual std::optional<QString> Input(const QString& prompt, const QString& title,
                                         const QString& initial, bool masked) = 0;

    void Message(const QString& text, const QString& title = {}, Icon icon = Icon::None)
    {
        Ask(text, title, Buttons::Ok, icon);
    }
    bool AskYesNo(const QString& text, const QString& title = {}, Icon icon = Icon::Question)
    {
        return Ask(text, title, Buttons::YesNo, icon) == Answer::Yes;
    }
};

// Answers from a script, in order, and remembers every text shown. When the script runs out it
// answers Ok/Yes-less defaults: Ok for Ok boxes, No for Yes/No, Cancel otherwise, and cancels inputs.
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

    Answer Ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
    std::optional<QString> Input(const QString& prompt, const QString& title, const QString& initial,
                                 bool masked) override;

    QStringList Texts() const;
    bool Saw(const QString& fragment) const;
};

} // namespace kx
