// The security console's list of hits, without a window: the rows the looks brought,
// merged by number and newest first; which rows are new and not decided yet (for the sound
// and the desktop notice); the rows a filter shows; and each row's texts.
#pragma once

#include "store/query/store_alerts.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

struct AlertFilter {
    std::string deskId; // empty: every desk (a sighting belongs to both of its desks)
    enum class State { Any, Open, Pass, Refuse };
    State state = State::Any;
    std::string day;    // "YYYY-MM-DD"; empty: the open hits and today's
};

class AlertList {
public:
    // Takes a look's rows (whole: they replace every row). Answers the rows that arrived
    // since the first look and are not decided yet: the first look's rows were there before.
    std::vector<AlertRow> Apply(const std::vector<AlertRow>& rows, bool whole);

    const std::vector<AlertRow>& Rows() const { return m_rows; }
    const AlertRow* Find(long long id) const;
    // The rows the filter lets through, newest first (today: "YYYY-MM-DD").
    std::vector<const AlertRow*> Shown(const AlertFilter& filter, const std::string& today) const;
    // The desks the rows name, (identity, label), in order of label.
    std::vector<std::pair<std::string, std::string>> Desks() const;

private:
    std::vector<AlertRow> m_rows;
    long long m_newestSeen = -1; // -1 until the first look
};

constexpr int kAlertColumns = 8; // 照片, 类型, 姓名, 身份证号码, 站点, 时间, 备注, 状态

// The texts of a row's columns after the photo (UTF-8), from 类型 to 状态; times of
// decisions in local time (nowMs: UTC ms since 1970, for the date when not today).
std::vector<QString> AlertRowTexts(const AlertRow& row, long long nowMs);
// A decision in words: "未处理", or "拒绝 — chief 09:14" and the note.
QString AlertDecisionText(const HitDecision& decision, long long nowMs);
