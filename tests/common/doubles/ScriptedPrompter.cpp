/*
 * Ask and Input both append to shown before they answer, so a test sees every box even after the
 * script runs out. Ask pops answers or falls back to DefaultAnswer. Input pops inputs or returns
 * nullopt.
 */
#include "common/doubles/ScriptedPrompter.h"

namespace kx {

Answer ScriptedPrompter::Ask(const QString& text, const QString& title, Buttons buttons, Icon)
{
    shown.push_back({text, title, buttons, false});
    // whileShown is handed a copy, so pushing to shown from inside it cannot invalidate what it
    // holds.
    if (whileShown) whileShown(Shown(shown.back()));
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    return DefaultAnswer(buttons);
}

std::optional<QString> ScriptedPrompter::Input(const QString& prompt, const QString& title,
                                               const QString&, bool)
{
    shown.push_back({prompt, title, Buttons::OkCancel, true});
    if (inputs.empty()) return std::nullopt;
    auto v = inputs.front();
    inputs.pop_front();
    return v;
}

QStringList ScriptedPrompter::Texts() const
{
    QStringList out;
    for (const auto& s : shown) out << s.text;
    return out;
}

bool ScriptedPrompter::Saw(const QString& fragment) const
{
    for (const auto& s : shown)
        if (s.text.contains(fragment)) return true;
    return false;
}

} // namespace kx
