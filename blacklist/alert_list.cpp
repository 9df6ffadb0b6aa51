// Merging looks, the filter and the rows' words.
#include "blacklist/alert_list.h"

#include "platform/gbk.h"
#include "platform/systime.h"
#include "store/data/store_blacklist.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// Keeps the alert rows merged by id, highest id first, and turns them into filtered views and
// column texts. Apply alone changes the held rows; Find, Shown and Desks read them, and the text
// functions work from a single row passed in. Find and Shown hand out pointers into the held rows,
// so these must not be kept across a later Apply.
bool StateShown(const HitDecision& decision, AlertFilter::State state)
{
    switch (state) {
    case AlertFilter::State::Any: return true;
    case AlertFilter::State::Open: return decision.verdict == HitDecision::Verdict::Open;
    case AlertFilter::State::Pass: return decision.verdict == HitDecision::Verdict::Pass;
    case AlertFilter::State::Refuse: return decision.verdict == HitDecision::Verdict::Refuse;
    }
    return true;
}

// Minutes between two "YYYY-MM-DD hh:mm:ss" times.
long long MinutesApart(const std::string& a, const std::string& b)
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime first = QDateTime::fromString(QString::fromStdString(a), format);
    const QDateTime second = QDateTime::fromString(QString::fromStdString(b), format);
    // The order of the two times does not matter, and the division drops leftover seconds:
    // 09:00:00 and 09:12:30 give 12.
    return std::llabs(first.secsTo(second)) / 60;
}

} // namespace

std::vector<AlertRow> AlertList::Apply(const std::vector<AlertRow>& rows, bool whole)
{
    std::vector<AlertRow> arrived;
    // Only the rows go; m_newestSeen stays, so a whole look does not report rows up to that id as
    // arrived again.
    if (whole)
        m_rows.clear();
    long long newest = m_newestSeen;
    for (const AlertRow& row : rows) {
        // Compared with the mark from before this look, not with the running newest: with 7 seen,
        // rows 9 and 8 both arrive, in either order. Find keeps an id repeated within the look
        // from arriving twice.
        if (m_newestSeen >= 0 && row.id > m_newestSeen && row.decision.verdict == HitDecision::Verdict::Open &&
            !Find(row.id))
            arrived.push_back(row);
        newest = std::max(newest, row.id);
        const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const AlertRow& held) { return held.id == row.id; });
        if (at != m_rows.end())
            *at = row;
        else
            m_rows.push_back(row);
    }
    // An empty first look moves the mark from -1 to 0, so that a row with id 1 in the next look
    // counts as arrived.
    m_newestSeen = std::max<long long>(newest, 0);
    std::sort(m_rows.begin(), m_rows.end(), [](const AlertRow& a, const AlertRow& b) { return a.id > b.id; });
    return arrived;
}

const AlertRow* AlertList::Find(long long id) const
{
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const AlertRow& row) { return row.id == id; });
    return at == m_rows.end() ? nullptr : &*at;
}

std::vector<const AlertRow*> AlertList::Shown(const AlertFilter& filter, const std::string& today) const
{
    std::vector<const AlertRow*> shown;
    for (const AlertRow& row : m_rows) {
        // Without a chosen day an open hit shows whatever its date, a decided one only if read
        // today. A chosen day binds open hits too. The day is matched as the leading text of
        // readAt.
        const bool inDay = filter.day.empty()
                               ? row.decision.verdict == HitDecision::Verdict::Open || row.readAt.starts_with(today)
                               : row.readAt.starts_with(filter.day);
        const bool atDesk = filter.deskId.empty() || row.deskId == filter.deskId || row.otherDeskId == filter.deskId;
        if (inDay && atDesk && StateShown(row.decision, filter.state))
            shown.push_back(&row);
    }
    return shown;
}

std::vector<std::pair<std::string, std::string>> AlertList::Desks() const
{
    std::map<std::string, std::string> labels;
    for (const AlertRow& row : m_rows) {
        // A desk's label from its own row overwrites one taken from a sighting's other side;
        // emplace below only fills in a desk not yet named.
        labels[row.deskId] = row.station;
        if (row.sighting)
            labels.emplace(row.otherDeskId, row.otherStation);
    }
    std::vector<std::pair<std::string, std::string>> desks(labels.begin(), labels.end());
    // The map is ordered by desk identity, so the pairs are sorted again by label.
    std::sort(desks.begin(), desks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return desks;
}

QString AlertDecisionText(const HitDecision& decision, long long nowMs)
{
    if (decision.verdict == HitDecision::Verdict::Open)
        return QStringLiteral("未处理");
    QString text = (decision.verdict == HitDecision::Verdict::Refuse ? QStringLiteral("拒绝") : QStringLiteral("放行")) +
                   QStringLiteral(" — ") + QString::fromStdString(decision.login) + " " +
                   QString::fromStdString(LocalClockText(decision.atMs, nowMs));
    // The note is converted from GBK, while the login above is taken as UTF-8.
    if (!decision.note.empty())
        text += QStringLiteral("：") + QStringFromGbk(decision.note);
    return text;
}

std::vector<QString> AlertRowTexts(const AlertRow& row, long long nowMs)
{
    const QString name = QStringFromGbk(row.record.name);
    const QString number = QStringFromGbk(row.record.idNumber);
    const QString readAt = QString::fromStdString(row.readAt);
    if (row.sighting) {
        const QString stations = QStringFromGbk(row.station) + " / " + QStringFromGbk(row.otherStation);
        const QString times = readAt + " / " + QString::fromStdString(row.otherReadAt);
        const QString note = QStringLiteral("同一证件相隔 %1 分钟在两处读取").arg(MinutesApart(row.readAt, row.otherReadAt)) +
                             (row.entryListed ? QStringLiteral("（黑名单人员）") : QString());
        // Both returns give seven texts in the same column order, one fewer than kAlertColumns
        // because the photo has none.
        return {QStringLiteral("同证多处"), name, number, stations, times, note, AlertDecisionText(row.decision, nowMs)};
    }
    const QString reason = QStringFromGbk(BlacklistReasonOf(row.entryValue)) +
                           (row.entryListed ? QString() : QStringLiteral("（已移出黑名单）"));
    return {QStringLiteral("黑名单"), name, number, QStringFromGbk(row.station), readAt, reason,
            AlertDecisionText(row.decision, nowMs)};
}
