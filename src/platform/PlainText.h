#pragma once
// Labels show names from files, devices and the update service. Qt reads a label's text as HTML
// whenever it merely looks like some (a tag before its first line break), and HTML names files to
// load: a data file called "<img src=...>" would make the program open what it names, a named pipe
// hanging it for good. So the program's labels show their text as written; none of them is meant
// to hold markup.
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kx {

// Every label of window, made when this is called, shows its text as written.
inline void ShowLabelsAsWritten(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

// A tool tip that shows text as written. Tool tips have no plain setting: one that looks like
// HTML is read as HTML, so the text goes escaped into markup of the program's own.
inline QString ToolTipAsWritten(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace kx
