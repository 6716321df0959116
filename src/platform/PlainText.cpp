#include "platform/PlainText.h"

#include <QApplication>
#include <QEvent>

namespace kx {

namespace {

const char* const kOwnMarkup = "kxOwnMarkup";
const char* const kGuardName = "kx_label_guard";

class LabelGuard : public QObject {
public:
    explicit LabelGuard(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            auto* label = qobject_cast<QLabel*>(watched);
            if (label && label->windowType() != Qt::ToolTip) ShowAsWritten(*label);
        }
        return false;
    }
};

} // namespace

void ShowAsWritten(QLabel& label)
{
    if (!label.property(kOwnMarkup).toBool()) label.setTextFormat(Qt::PlainText);
}

void HoldsOwnMarkup(QLabel& label)
{
    label.setProperty(kOwnMarkup, true);
    label.setTextFormat(Qt::RichText);
}

void GuardLabelsAsWritten()
{
    QCoreApplication* app = QApplication::instance();
    if (!app || app->findChild<QObject*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new LabelGuard(app));
}

} // namespace kx
