#pragma once
// Modal questions and messages. Windows ask through this so tests can script the answers.
#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Question, Warning, Critical };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// The answer when nobody gives one: Ok to a message, No to a question, Cancel otherwise.
inline Answer DefaultAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    default: return Answer::Cancel;
    }
}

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

} // namespace kx
