// Shared pieces of the manager's tests: a working folder, a recorder of message boxes that
// answers as the test says, the blacklist file as text, and the window's controls.
#pragma once

#include "blacklist/blacklist_dialog.h"
#include "common/gate/dialog_units.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "common/gate/msgbox.h"
#include "temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxHandler([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return answer;
        });
    }
    void TearDown() override { SetMessageBoxHandler({}); }

    // The blacklist file, written from and read back as UTF-8.
    void writeList(const std::string& utf8) { ASSERT_TRUE(WriteFileAtomic("blacklist.txt", GbkFromUtf8(utf8))); }
    std::string listText() const { return Utf8FromGbk(ReadFileBytes("blacklist.txt").value_or("<missing>")); }

    // The texts of the boxes shown so far, and forget them.
    std::vector<QString> takeBoxTexts()
    {
        std::vector<QString> texts;
        for (const MessageBoxCall& call : boxes)
            texts.push_back(call.text);
        boxes.clear();
        return texts;
    }

    TempDir work{true};
    std::vector<MessageBoxCall> boxes;
    MsgAnswer answer = MsgAnswer::Ok;
};

// The manager window, built after the test has laid out its files, driven by its controls.
struct Manager {
    Manager() { dialog.show(); }

    template <typename T> T* control(int id) { return qobject_cast<T*>(FindControl(&dialog, id)); }
    QListWidget* list() { return control<QListWidget>(kIdBlacklistList); }
    QLineEdit* number() { return control<QLineEdit>(kIdBlacklistNumber); }
    QComboBox* reason() { return control<QComboBox>(kIdBlacklistReason); }
    QLineEdit* customReason() { return control<QLineEdit>(kIdBlacklistCustomReason); }
    void click(int id) { control<QPushButton>(id)->click(); }
    void type(const QString& text, int buttonId)
    {
        number()->setText(text);
        click(buttonId);
    }

    // A real double-click: press and release, then the second press.
    void doubleClick(int row)
    {
        const QPoint at = list()->visualItemRect(list()->item(row)).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    }

    QStringList rows()
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts << list()->item(i)->text();
        return texts;
    }

    CBlackListDlg dialog;
};

// Types text as key presses with that text, so the boxes' limits apply as to the operator.
inline void TypeText(QWidget* box, const QString& text)
{
    box->setFocus();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Runs `act` on each window that becomes the active modal one while the caller's modal
// loops run (each window once), until the guard is destroyed.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || m_seen.contains(modal))
                return;
            m_seen.append(modal);
            m_act(modal);
        });
        m_timer.start(1);
    }

private:
    std::function<void(QWidget*)> m_act;
    QList<QWidget*> m_seen;
    QTimer m_timer;
};
