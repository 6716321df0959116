#include "platform/ChoiceBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QWheelEvent>

namespace kx {

namespace {

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!moving_) emit chosen(index);
    });
    // The open list's Enter and Return are taken here, before the popup's own filter sees them.
    // That filter, on the list and on its viewport alike, chooses without accepting the key, so a
    // key that reaches the viewport goes on to the list and chooses a second time.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
}

bool ChoiceBox::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    const bool key = type == QEvent::ShortcutOverride || type == QEvent::KeyPress;
    if (!key || (watched != view() && watched != view()->viewport()) ||
        !IsEnterKey(static_cast<QKeyEvent*>(e)->key()))
        return QComboBox::eventFilter(watched, e);
    // Accepting the shortcut question keeps the key from any shortcut and brings its press here,
    // while the list is still open; the press chooses.
    e->accept();
    if (type == QEvent::KeyPress && view()->isVisible()) {
        const QModelIndex entry = view()->currentIndex();
        if (entry.isValid() && entry.flags().testFlag(Qt::ItemIsEnabled)) {
            hidePopup();
            setCurrentIndex(entry.row());
            emit chosen(entry.row());
        }
    }
    return true;
}

void ChoiceBox::keyPressEvent(QKeyEvent* e)
{
    // Enter on the keypad carries the keypad flag; any other modifier makes it a different key.
    const bool enter = IsEnterKey(e->key()) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && currentIndex() >= 0) {
        e->accept();
        // A held key chooses once.
        if (!e->isAutoRepeat()) emit chosen(currentIndex());
        return;
    }
    const QScopedValueRollback<bool> moving(moving_, true);
    QComboBox::keyPressEvent(e);
}

void ChoiceBox::wheelEvent(QWheelEvent* e)
{
    const QScopedValueRollback<bool> moving(moving_, true);
    QComboBox::wheelEvent(e);
}

} // namespace kx
