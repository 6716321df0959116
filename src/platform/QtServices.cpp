#include "platform/QtServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace kx {

namespace {
// The window a box or dialog belongs to: the active one, else the modal one, else any window of
// the program on screen. Just after a dialog closes no window may be active yet (the desktop
// hands the focus back later), and a box without owner would then open on its own.
QWidget* ActiveParent()
{
    if (QWidget* w = QApplication::activeWindow()) return w;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) return w;
    }
    return nullptr;
}

QString TitleOr(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Kestrix Toolkit") : title;
}
} // namespace

Answer QtPrompter::Ask(const QString& text, const QString& title, Buttons buttons, Icon icon)
{
    QMessageBox box(ActiveParent());
    box.setWindowTitle(TitleOr(title));
    // Texts name files, folders and what devices report: shown as written, never as HTML that
    // could name a file to load.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons sb;
    switch (buttons) {
    case Buttons::Ok: sb = QMessageBox::Ok; break;
    case Buttons::OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(sb);
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    default: return Answer::Cancel;
    }
}

std::optional<QString> QtPrompter::Input(const QString& prompt, const QString& title,
                                         const QString& initial, bool masked)
{
    bool ok = false;
    QString v = QInputDialog::getText(ActiveParent(), TitleOr(title), prompt,
                                      masked ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> QtFileDialogs::OpenFile(const QString& title, const QString& initDir,
                                               const QString& filter)
{
    // Opening deletes, renames and makes nothing: the dialog offers none of that.
    QString f = QFileDialog::getOpenFileName(ActiveParent(), title, initDir, filter, nullptr, QFileDialog::ReadOnly);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QString> QtFileDialogs::SaveFile(const QString& title, const QString& initDir,
                                               const QString& fileName, const QString& filter,
                                               Overwrite overwrite)
{
    // The dialog takes its folder and proposed name as one path. It never asks about replacing
    // itself: its box would read the name as HTML. The program's plain box asks instead, and No
    // brings the dialog back, as the dialog's own question does.
    QString start = fileName.isEmpty() ? initDir : QDir(initDir).filePath(fileName);
    for (;;) {
        const QString f = QFileDialog::getSaveFileName(ActiveParent(), title, start, filter, nullptr,
                                                       QFileDialog::DontConfirmOverwrite);
        if (f.isEmpty()) return std::nullopt;
        if (overwrite == Overwrite::CallerAsks || MayReplace(f, title)) return f;
        start = f;
    }
}

std::optional<QString> QtFileDialogs::ChooseFolder(const QString& title, const QString& initDir)
{
    QString f = QFileDialog::getExistingDirectory(ActiveParent(), title, initDir);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

bool DesktopShell::Open(const QString& pathOrUrl)
{
    QUrl url = pathOrUrl.startsWith("http://") || pathOrUrl.startsWith("https://")
                   ? QUrl(pathOrUrl)
                   : QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::Start(const QString& program, const QStringList& args)
{
    return QProcess::startDetached(program, args);
}

void InstallProductionServices()
{
    static QtPrompter prompter;
    static QtFileDialogs dialogs;
    static DesktopShell shell;
    static SystemClock clock;
    static XdgUserFolders folders;
    Svc() = Services{&prompter, &dialogs, &shell, &clock, &folders};
}

} // namespace kx
