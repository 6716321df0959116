#include "update/UpdateCheck.h"

#include "update/UpdateService.h"
#include "platform/Services.h"

namespace kx {

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent), WebRequest1(this)
{
    connect(&WebRequest1, &WebRequest::GetRequestComplete, this, &UpdateCheck::HandleUpdateCheckReply);
}

void UpdateCheck::RequestUpdateCheck(bool automatic, const QString& serviceAddress)
{
    const QString tag = QString::fromLatin1(automatic ? kAutoCheck : kManualCheck);
    if (serviceAddress.isEmpty()) {
        // No service is set: the automatic check has nothing to ask; the user's own check says so,
        // rather than blaming a service that was never asked.
        if (!automatic) Svc().prompter->Ask(kNoServiceText, kCheckTitle, Buttons::Ok, Icon::Information);
        return;
    }
    WebRequest1.GetRequest(CheckUpdatesUrl(serviceAddress, appVersion), tag);
}

void UpdateCheck::HandleUpdateCheckReply(const QString& id, qint64, const QString& value, bool)
{
    switch (AnswerToCheck(id, value)) {
    case CheckAnswer::ShowUpdate:
        emit updateAvailable(appVersion);
        break;
    case CheckAnswer::UpToDate: Svc().prompter->Ask(kUpToDateText, kCheckTitle, Buttons::Ok, Icon::Information); break;
    case CheckAnswer::Unavailable: Svc().prompter->Ask(kUnavailableText, kCheckTitle, Buttons::Ok, Icon::Warning); break;
    case CheckAnswer::Nothing: break;
    }
}

} // namespace kx
