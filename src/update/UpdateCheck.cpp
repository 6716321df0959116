#include "update/UpdateCheck.h"

#include "core/AppLog.h"
#include "update/UpdateService.h"
#include "platform/Services.h"

#include <utility>

namespace kx {

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent), WebRequest1(this)
{
    WebRequest1.SetReplyLimit(kShortReplyLimit);
    connect(&WebRequest1, &WebRequest::GetRequestComplete, this, &UpdateCheck::HandleUpdateCheckReply);
}

void UpdateCheck::RequestUpdateCheck(bool automatic, const QString& serviceAddress, const QString& refusedAddress)
{
    const QString tag = QString::fromLatin1(automatic ? kAutoCheck : kManualCheck);
    if (!automatic && WebRequest1.Requesting() && WebRequest1.RequestID() == QLatin1String(kAutoCheck) &&
        !dropAnswer_) {
        // The same question is already asked: its answer is the user's.
        userWaiting_ = true;
        return;
    }
    if (serviceAddress.isEmpty()) {
        // No service is set: the automatic check has nothing to ask; the user's own check says so,
        // rather than blaming a service that was never asked.
        if (!automatic)
            Svc().prompter->Ask(refusedAddress.isEmpty() ? kNoServiceText : NotHttpsServiceText(refusedAddress),
                                kCheckTitle, Buttons::Ok, Icon::Information);
        return;
    }
    WebRequest1.GetRequest(CheckUpdatesUrl(serviceAddress, appVersion), tag);
}

void UpdateCheck::HandleUpdateCheckReply(const QString& id, qint64, const QString& value, bool)
{
    // The boxes only say the service could not be reached; the log says why.
    if (!WebRequest1.LastRequestError().isEmpty())
        WriteLog("The update check failed: " + WebRequest1.LastRequestError());
    if (std::exchange(dropAnswer_, false)) {
        userWaiting_ = false;
        WriteLog(QStringLiteral("The update check's answer was asked for before a download began: it is dropped."));
        return;
    }
    const bool manual = std::exchange(userWaiting_, false) || id == QLatin1String(kManualCheck);
    switch (AnswerToCheck(QString::fromLatin1(manual ? kManualCheck : kAutoCheck), value)) {
    case CheckAnswer::ShowUpdate:
        emit updateAvailable(appVersion, manual);
        break;
    case CheckAnswer::UpToDate: Svc().prompter->Ask(kUpToDateText, kCheckTitle, Buttons::Ok, Icon::Information); break;
    case CheckAnswer::Unavailable: Svc().prompter->Ask(kUnavailableText, kCheckTitle, Buttons::Ok, Icon::Warning); break;
    case CheckAnswer::Nothing: break;
    }
}

void UpdateCheck::DropAnswerInFlight()
{
    dropAnswer_ = WebRequest1.Requesting();
    userWaiting_ = false;
}

} // namespace kx
