#pragma once
// Labels show names from files, devices and the update service. Qt reads a label's text as HTML
// whenever it merely looks like some (a tag before its first line break), and HTML names files to
// load: a data file called "<img src=...>" would make the program open what it names, a named pipe
// hanging it for good. So labels show their text as written; none of the program's is meant to
// hold markup.
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kx {

// Every label of window, made when this is called, shows its text as written. Windows call it as
// they are built, so their labels are plain from the start, the guard installed or not.
inline void ShowLabelsAsWritten(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

// Program-wide: every label shows its text as written when it is polished, which comes before it is
// laid out, drawn or sized, so before Qt's HTML reader would load what its text names. This holds
// for the boxes and dialogs Qt makes itself (the file dialog's questions about a file), which the
// program cannot reach otherwise. Tool tips are left alone: their label is sized before it is
// polished, and the program's tool tips carry escaped text (ToolTipAsWritten). Installed once, at
// start, on the running QApplication.
void GuardLabelsAsWritten();

// A tool tip that shows text as written. Tool tips have no plain setting: one that looks like
// HTML is read as HTML, so the text goes escaped into markup of the program's own.
inline QString ToolTipAsWritten(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace kx
