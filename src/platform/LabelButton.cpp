#include "platform/LabelButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kx {

namespace {

// A bordered label button as accessibility tools see it: a push button named by its text whose
// press action clicks it.
class AccessibleLabelButton : public QAccessibleWidget {
public:
    explicit AccessibleLabelButton(LabelButton* b) : QAccessibleWidget(b, QAccessible::PushButton) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Button()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) Button()->click();
        else QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    LabelButton* Button() const { return static_cast<LabelButton*>(widget()); }
};

QAccessibleInterface* AccessibleLabelButtonFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(LabelButton::staticMetaObject.className())) return nullptr;
    auto* b = qobject_cast<LabelButton*>(object);
    // An unbordered one falls through to the plain label's interface.
    if (!b || !b->IsButton()) return nullptr;
    return new AccessibleLabelButton(b);
}

} // namespace

LabelButton::LabelButton(const QString& text, QWidget* parent, bool bordered)
    : QLabel(text, parent), bordered_(bordered)
{
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleLabelButtonFactory);
        return true;
    }();
    setAlignment(Qt::AlignCenter);
    if (bordered_) {
        setFrameShape(QFrame::Box);
        setFrameShadow(QFrame::Plain);
        setMargin(3);
        setMinimumHeight(24);
        setFocusPolicy(Qt::StrongFocus);
    }
    UpdateLook();
}

void LabelButton::click()
{
    if (isEnabled()) emit clicked();
}

void LabelButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        e->accept();
        return;
    }
    QLabel::mousePressEvent(e);
}

void LabelButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        e->accept();
        // Released outside means the user changed their mind.
        if (rect().contains(e->position().toPoint())) click();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

void LabelButton::keyPressEvent(QKeyEvent* e)
{
    // Enter on the keypad carries the keypad flag; any other modifier makes it a different key.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    if (!bordered_ || !press || mods != Qt::NoModifier) {
        QLabel::keyPressEvent(e);
        return;
    }
    e->accept();
    // A held key presses once.
    if (!e->isAutoRepeat()) click();
}

void LabelButton::paintEvent(QPaintEvent* e)
{
    QLabel::paintEvent(e);
    if (!bordered_ || !hasFocus()) return;
    // The focus mark: a band in the highlight colour just inside the border, clear of the text.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void LabelButton::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) UpdateLook();
}

void LabelButton::UpdateLook()
{
    if (!bordered_) return;
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setStyleSheet(isEnabled() ? "QLabel { color: black; }" : "QLabel { color: #a0a0a0; }");
}

} // namespace kx
