// The job check asks libcups: its last status is the answer to Qt's submission (libcups
// keeps it per thread, and Qt submits on the painting thread), and the job list gives the
// state of the job that was taken.
#include "common/face/print_job_check.h"

#include <cups/cups.h>

namespace {

QString FailureLine(const QString& reason)
{
    return QString::fromUtf8(kPrintFailedPrefix) + reason;
}

// The common refusals in the operator's language; anything else in CUPS's own words.
QString SubmissionReason(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return QStringLiteral("打印机拒绝接收作业");
    case IPP_STATUS_ERROR_NOT_FOUND: return QStringLiteral("找不到打印机");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return QStringLiteral("无权打印");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return QStringLiteral("打印服务不可用");
    default: return QString::fromUtf8(cupsLastErrorString());
    }
}

// State of the newest job of ours on the destination, or 0 when there is none.
ipp_jstate_t NewestJobState(const QByteArray& destination)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, destination.constData(), 1, CUPS_WHICHJOBS_ALL);
    const cups_job_t* newest = nullptr;
    for (int i = 0; i < count; ++i)
        if (!newest || jobs[i].id > newest->id)
            newest = &jobs[i];
    const ipp_jstate_t state = newest ? newest->state : ipp_jstate_t(0);
    cupsFreeJobs(count, jobs);
    return state;
}

} // namespace

QString PrintJobFailure(const QString& destination)
{
    const ipp_status_t status = cupsLastError();
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return FailureLine(SubmissionReason(status));
    // Qt passes the destination's name without its instance ("queue/instance").
    const QByteArray queue = destination.section(u'/', 0, 0).toLocal8Bit();
    switch (NewestJobState(queue)) {
    case IPP_JSTATE_ABORTED: return FailureLine(QStringLiteral("打印系统中止了作业"));
    case IPP_JSTATE_CANCELED: return FailureLine(QStringLiteral("作业已被取消"));
    default: return QString();
    }
}
