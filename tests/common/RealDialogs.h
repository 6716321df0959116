#pragma once
// The real Qt boxes and file dialogs, answered as a user would: a timer looks for the modal dialog
// on top, notes what it shows and gives it the next step of a script. The scripted doubles show no
// window, so only these can show what a real dialog does to the program's lifetime or owners.
#include "platform/QtServices.h"
#include "common/doubles/TestServices.h"
#include "platform/Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace kx::test {

// Puts the real prompter and file dialogs in place of the doubles of a TestServices while it lives.
class RealDialogServices {
public:
    RealDialogServices() : saved_(Svc())
    {
        Svc().prompter = &prompter_;
        Svc().dialogs = &dialogs_;
    }
    ~RealDialogServices() { Svc() = saved_; }
    RealDialogServices(const RealDialogServices&) = delete;
    RealDialogServices& operator=(const RealDialogServices&) = delete;

private:
    Services saved_;
    QtPrompter prompter_;
    QtFileDialogs dialogs_;
};

class DialogAnswerer {
public:
    // What a dialog showed when it came up.
    struct Seen {
        bool fileDialog = false;
        QString title;
        QString text;          // a box's text
        QString directory;     // a file dialog's folder
        QStringList selected;  // a file dialog's proposed files
        bool confirmsOverwrite = false;
        QWidget* owner = nullptr;
    };
    using Step = std::function<void(QDialog*)>;

    DialogAnswerer()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

    // A file dialog's answer: this path chosen.
    static Step Choose(const QString& path)
    {
        return [path](QDialog* d) {
            auto* f = qobject_cast<QFileDialog*>(d);
            if (!f) return d->reject();
            // Typed into the name field, as a user does (selectFile leaves a focused field alone).
            if (auto* edit = f->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
            else f->selectFile(path);
            d->accept(); // through QDialog, where it is public
        };
    }
    // The step, after which no window is active: a desktop may hand the focus back only some time
    // after a dialog has closed.
    static Step NoWindowActiveAfter(Step step)
    {
        return [step](QDialog* d) {
            step(d);
            QApplication::setActiveWindow(nullptr);
        };
    }
    // A file dialog accepted with the name it proposes.
    static Step AcceptProposed()
    {
        return [](QDialog* d) { d->accept(); };
    }
    // A box's button pressed.
    static Step Press(QMessageBox::StandardButton button)
    {
        return [button](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (box && box->button(button)) box->button(button)->click();
            else d->reject();
        };
    }

    std::deque<Step> steps; // when they run out, a dialog is cancelled
    std::vector<Seen> seen;

    int Boxes() const
    {
        int n = 0;
        for (const Seen& s : seen) n += s.fileDialog ? 0 : 1;
        return n;
    }

private:
    void Look()
    {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d == current_ || !d->isVisible()) return;
        current_ = d;
        Seen s;
        s.title = d->windowTitle();
        s.owner = d->parentWidget();
        if (auto* f = qobject_cast<QFileDialog*>(d)) {
            s.fileDialog = true;
            s.directory = f->directory().absolutePath();
            s.selected = f->selectedFiles();
            s.confirmsOverwrite = !f->testOption(QFileDialog::DontConfirmOverwrite);
        } else if (auto* box = qobject_cast<QMessageBox*>(d)) {
            s.text = box->text();
        }
        seen.push_back(s);
        Step step = steps.empty() ? Step([](QDialog* x) { x->reject(); }) : steps.front();
        if (!steps.empty()) steps.pop_front();
        // Answered from the event loop, not from inside this timer: an answer may open the next dialog.
        QTimer::singleShot(0, d, [d, step] { step(d); });
    }

    QTimer timer_;
    QPointer<QDialog> current_;
};

// The message boxes a script has looked at: each one's text and how its label shows it.
struct BoxesSeen {
    QStringList texts;
    std::vector<Qt::TextFormat> formats;

    // A box's step: notes its text and how it shows it, draws it (anything its text names would
    // be loaded by now), then presses button.
    std::function<void(QDialog*)> Look(QMessageBox::StandardButton button)
    {
        return [this, button](QDialog* d) {
            if (auto* label = d->findChild<QLabel*>("qt_msgbox_label")) {
                texts << label->text();
                formats.push_back(label->textFormat());
            }
            d->grab();
            DialogAnswerer::Press(button)(d);
        };
    }
    void ExpectAllPlain() const
    {
        for (Qt::TextFormat f : formats) EXPECT_EQ(f, Qt::PlainText);
    }
    void ExpectShownAsWritten(const QStringList& expected) const
    {
        EXPECT_EQ(texts, expected);
        ExpectAllPlain();
    }
};

} // namespace kx::test
