/*
 * Installs one application-wide event filter that turns each QLabel, tool tip labels excepted, to
 * plain text when it is polished; the filter's object name lets a later call find it among the
 * application's children and return without adding another.
 */
#include "platform/PlainText.h"

#include <QApplication>
#include <QEvent>

namespace kx {

namespace {

const char* const kGuardName = "kx_label_guard";

class LabelGuard : public QObject {
public:
    explicit LabelGuard(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            auto* label = qobject_cast<QLabel*>(watched);
            if (label && label->windowType() != Qt::ToolTip) label->setTextFormat(Qt::PlainText);
        }
        // Returning false passes the event on, so the label is still polished as usual.
        return false;
    }
};

} // namespace

void GuardLabelsAsWritten()
{
    QCoreApplication* app = QApplication::instance();
    if (!app || app->findChild<QObject*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new LabelGuard(app));
}

} // namespace kx
