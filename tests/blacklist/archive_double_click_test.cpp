// The list double-click into the reader station's archive: the most recent read of the
// person, wherever the ring has put it, opens in the card detail window with that read's
// archived photo and the blacklist mark; a person never read (or no archive) gets a message,
// and so does an archive that cannot be read.
#include "blacklist/archived_read.h"
#include "common/gate/card_detail_dialog.h"
#include "common/face/card_face_layout.h"
#include "readersim/demo_deck.h"
#include "manager_fixture.h"
#include "platform/profile.h"
#include "common/files/same_person.h"
#include "common/files/blacklist_file.h"

#include <QImage>
#include <QTest>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QRgb kLatestReadPhoto = qRgb(40, 170, 60);
const QRgb kOtherReadPhoto = qRgb(30, 60, 200);
const char* const kNeverRead = "110101198001010010";

struct DetailSeen {
    bool opened = false;
    IdentityRecord record{};
    int blacklisted = 0;
    QImage face;
};

class ArchiveDoubleClick : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // No settings file: the save folder is <cwd>/bmp/.
        std::filesystem::create_directory("bmp");
        const std::vector<DemoCard> deck = DemoDeck();
        chen = deck.at(0).fields;
        lin = deck.at(1).fields; // her number ends with X
        lan = deck.at(3).fields;
        // The ring has wrapped: slot 4 holds the last read, slot 5 the oldest. Lin is read
        // in slots 2 and 4; Lan only in slot 5, above the counter.
        const CardFields reads[] = {chen, lin, chen, lin, lan};
        WritePrivateProfileString("Summary", "counter", "00004", archive().c_str());
        for (int n = 1; n <= 5; ++n)
            addRead(n, reads[n - 1], n == 4 ? kLatestReadPhoto : kOtherReadPhoto);
        writeList("[BlackList]\r\n" + lin.idNumber + "=2024-05-01 09:30:00 ; 公安协查\r\n" + lan.idNumber +
                  "=2024-05-02 09:30:00 ; 公安协查\r\n" + kNeverRead + "=2024-05-03 09:30:00 ; 密码挂失\r\n");
    }

    std::string archive() const { return work.dir() + "bmp/persons.txt"; }
    std::string photoOf(const CardFields& card, int slot) const
    {
        char name[64];
        std::snprintf(name, sizeof name, "P%s_%05d.bmp", card.idNumber.c_str(), slot);
        return work.dir() + "bmp/" + name;
    }

    void addRead(int slot, const CardFields& card, QRgb photoColour)
    {
        char section[8];
        std::snprintf(section, sizeof section, "%05d", slot);
        const BuiltMessage message = BuildBaseMessage(card);
        ASSERT_TRUE(message.error.empty()) << message.error;
        ASSERT_TRUE(WritePrivateProfileStruct(section, "Info", message.bytes.data(), kBaseMessageSize, archive().c_str()));
        QImage photo(102, 126, QImage::Format_RGB32);
        photo.fill(photoColour);
        ASSERT_TRUE(photo.save(QString::fromStdString(photoOf(card, slot))));
    }

    // Double-clicks the row whose text starts with the number; a detail window that opens
    // is looked at and closed.
    DetailSeen doubleClick(Manager& manager, const std::string& number)
    {
        DetailSeen seen;
        const ModalWatcher watcher([&seen](QWidget* modal) {
            auto* detail = qobject_cast<CIDCardDlg*>(modal);
            if (!detail)
                return;
            seen = {true, detail->m_record, detail->m_bBlacklisted, detail->grab().toImage()};
            detail->reject();
        });
        QListWidget* list = manager.list();
        const auto rows = list->findItems(QString::fromStdString(number), Qt::MatchStartsWith);
        if (rows.size() != 1) {
            ADD_FAILURE() << "no single row for " << number;
            return seen;
        }
        manager.doubleClick(list->row(rows[0]));
        return seen;
    }

    CardFields chen, lin, lan;
};

} // namespace

TEST_F(ArchiveDoubleClick, ShowsTheMostRecentReadWithItsArchivedPhotoAndTheMark)
{
    Manager manager;
    const DetailSeen seen = doubleClick(manager, lin.idNumber);

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(manager.number()->text().toStdString(), lin.idNumber);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(Utf8FromGbk(seen.record.name), lin.name);
    EXPECT_EQ(std::string(seen.record.idNumber), lin.idNumber);
    EXPECT_EQ(std::string(seen.record.photoPath), photoOf(lin, 4));
    EXPECT_EQ(seen.blacklisted, 1);
    const QRect photoBox = ComputeCardFaceLayout(seen.face.width(), seen.face.height()).photoBox;
    EXPECT_EQ(seen.face.pixel(photoBox.center() + QPoint(0, 30)), kLatestReadPhoto);
}

TEST_F(ArchiveDoubleClick, FindsAReadAboveTheCounter)
{
    Manager manager;
    const DetailSeen seen = doubleClick(manager, lan.idNumber);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(std::string(seen.record.photoPath), photoOf(lan, 5));
}

// A latest read whose card text fails its checksum is passed over for the read before it,
// even though its number still matches.
TEST_F(ArchiveDoubleClick, ADamagedLatestReadGivesWayToTheOneBefore)
{
    char info[1024] = {};
    GetPrivateProfileString("00004", "Info", "", info, sizeof info, archive().c_str());
    std::string damaged = info;
    ASSERT_EQ(damaged.size(), 2u * kBaseMessageSize + 2);
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    ASSERT_TRUE(WritePrivateProfileString("00004", "Info", damaged.c_str(), archive().c_str()));

    const ArchivedRead found = FindArchivedRead(work.dir() + "bmp/", lin.idNumber.c_str());
    ASSERT_EQ(found.status, ArchivedRead::Status::Found);
    EXPECT_EQ(std::string(found.record.photoPath), photoOf(lin, 2));
}

// Every number kind the check accepts is added, found and opened by a double-click: the
// foreigner's card of 2017 with its 15 characters as well as the 18 of the others.
TEST_F(ArchiveDoubleClick, EveryKindOfNumberIsAddedFoundAndOpened)
{
    CardFields foreigner2017 = DemoDeck().at(10).fields;
    foreigner2017.idNumber = "DEU110080123101";
    foreigner2017.nationality = "DEU";
    const std::vector<DemoCard> deck = DemoDeck();
    const CardFields cards[] = {foreigner2017, deck.at(11).fields, deck.at(12).fields};
    for (int i = 0; i < 3; ++i)
        addRead(6 + i, cards[i], kLatestReadPhoto);
    writeList("[BlackList]\r\n");
    Manager manager;
    for (int i = 0; i < 3; ++i) {
        const CardFields& card = cards[i];
        SCOPED_TRACE(card.kind + " " + card.idNumber);
        ASSERT_EQ(card.kind, std::string(1, "IJY"[i]));
        manager.type(QString::fromStdString(card.idNumber), kIdBlacklistAdd);
        EXPECT_TRUE(takeBoxTexts().empty());
        EXPECT_NE(listText().find(card.idNumber + "=20"), std::string::npos) << listText();

        manager.list()->setCurrentRow(-1);
        manager.type(QString::fromStdString(card.idNumber), kIdBlacklistFind);
        EXPECT_TRUE(takeBoxTexts().empty());
        ASSERT_NE(manager.list()->currentItem(), nullptr);
        EXPECT_TRUE(manager.list()->currentItem()->text().startsWith(QString::fromStdString(card.idNumber + " ")));

        manager.number()->clear();
        const DetailSeen seen = doubleClick(manager, card.idNumber + " ");
        EXPECT_TRUE(takeBoxTexts().empty());
        EXPECT_EQ(manager.number()->text().toStdString(), card.idNumber);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(std::string(seen.record.idNumber), card.idNumber);
        EXPECT_EQ(std::string(seen.record.photoPath), photoOf(card, 6 + i));
    }
}

// The same person under two numbers (a foreigner's card of 2017 and of 2023): added with
// the second as a further number, both are listed as numbers of their own, so a station
// (of this version or an older one) warns on either; the file still reads as before for an
// older program; a double-click on either opens the person's read, whichever number it
// was archived under; a delete takes both after one confirmation.
TEST_F(ArchiveDoubleClick, APersonUnderTwoNumbersIsListedWarnedAndDeletedAsOne)
{
    const std::vector<DemoCard> deck = DemoDeck();
    CardFields card2023 = deck.at(12).fields;
    addRead(6, card2023, kLatestReadPhoto);
    const std::string number2017 = "DEU110080123101";
    writeList("[BlackList]\r\n");
    Manager manager;
    manager.control<QLineEdit>(kIdBlacklistFurther)->setText(QString::fromStdString(card2023.idNumber + ", bad"));
    manager.type(QString::fromStdString(number2017), kIdBlacklistAdd);
    EXPECT_EQ(takeBoxTexts(), std::vector<QString>{QStringLiteral("bad: 身份证号码长度无效")});
    EXPECT_EQ(listText(), "[BlackList]\r\n"); // nothing added while a further number is bad

    manager.control<QLineEdit>(kIdBlacklistFurther)->setText(QString::fromStdString(card2023.idNumber));
    manager.type(QString::fromStdString(number2017), kIdBlacklistAdd);
    EXPECT_TRUE(takeBoxTexts().empty());
    for (const std::string& number : {number2017, card2023.idNumber})
        EXPECT_EQ(IsBlacklisted(number.c_str()), 1) << number;
    EXPECT_NE(listText().find("[SamePerson]\r\n" + card2023.idNumber + "=" + number2017 + "\r\n"), std::string::npos)
        << listText();
    // An older program lists both numbers from section BlackList alone.
    ASSERT_EQ(LoadBlacklistEntries().size(), 2u);
    EXPECT_EQ(SamePersonNumbers(card2023.idNumber), (std::vector<std::string>{number2017, card2023.idNumber}));
    ASSERT_EQ(manager.list()->count(), 2);
    EXPECT_TRUE(manager.list()->item(0)->text().endsWith(QString::fromUtf8("（同一人: DEU110080123101）")));

    // Read only under the 2023 number: the 2017 one's row opens that read.
    const DetailSeen seen = doubleClick(manager, number2017);
    EXPECT_TRUE(takeBoxTexts().empty());
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(std::string(seen.record.idNumber), card2023.idNumber);

    manager.type(QString::fromStdString(number2017), kIdBlacklistDelete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(card2023.idNumber))) << boxes[0].text.toStdString();
    boxes.clear();
    EXPECT_EQ(manager.list()->count(), 0);
    EXPECT_EQ(IsBlacklisted(card2023.idNumber.c_str()), 0);
    EXPECT_EQ(listText().find("SamePerson]\r\n" + card2023.idNumber), std::string::npos) << listText();
}

TEST(ArchivedReadOrder, MostRecentFirstAfterAWrap)
{
    struct Case {
        uint32_t counter;
        std::vector<int> expected;
    };
    const Case cases[] = {{4, {4, 3, 2, 1, 7, 6, 5}},
                          {7, {7, 6, 5, 4, 3, 2, 1}},
                          {0, {7, 6, 5, 4, 3, 2, 1}},
                          {2147483648u, {7, 6, 5, 4, 3, 2, 1}}};
    for (const Case& c : cases)
        EXPECT_EQ(SlotsNewestFirst({1, 2, 3, 4, 5, 6, 7}, c.counter), c.expected) << c.counter;
}

// A counter damaged to a huge number once walked every number up to it on the window
// thread (minutes); the walk now visits only the slots in the file. The lookup runs in a
// child process that an alarm ends, so a walk without bound fails instead of hanging.
TEST_F(ArchiveDoubleClick, ADamagedCounterDoesNotStretchTheWalk)
{
    for (const char* counter : {"2147483647", "4294967295", "99999999999"}) {
        SCOPED_TRACE(counter);
        ASSERT_TRUE(WritePrivateProfileString("Summary", "counter", counter, archive().c_str()));
        const pid_t child = fork();
        if (child == 0) {
            alarm(20);
            const ArchivedRead found = FindArchivedRead(work.dir() + "bmp/", lan.idNumber.c_str());
            _exit(found.status == ArchivedRead::Status::Found ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

TEST_F(ArchiveDoubleClick, APersonWithoutAReadOrAnUnreadableArchiveGetsAMessage)
{
    enum class Archive { Kept, Removed, Unreadable };
    struct Case {
        const char* what;
        std::string number;
        Archive archive;
        QString told;
    };
    const QString noMore = QStringLiteral("无法获得此人的更多信息");
    const Case cases[] = {{"never read", kNeverRead, Archive::Kept, noMore},
                          {"no archive", lin.idNumber, Archive::Removed, noMore},
                          // A folder in its place: there, but it cannot be read.
                          {"unreadable", lin.idNumber, Archive::Unreadable, QStringLiteral("无法读取存档文件 persons.txt")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.archive != Archive::Kept)
            std::filesystem::remove(archive());
        if (c.archive == Archive::Unreadable)
            std::filesystem::create_directory(archive());
        Manager manager;
        const DetailSeen seen = doubleClick(manager, c.number);
        EXPECT_FALSE(seen.opened);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.told);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(manager.number()->text().toStdString(), c.number);
        boxes.clear();
    }
}

TEST_F(ArchiveDoubleClick, ASaveFolderTooLongForTheArchivePathDoesNothing)
{
    const std::string longFolder = work.dir() + std::string(250 - work.dir().size(), 'd') + "/";
    ASSERT_TRUE(WritePrivateProfileString("Save", "SavePath", longFolder.c_str(), work.file("Vossa.ini").c_str()));
    Manager manager;
    const DetailSeen seen = doubleClick(manager, lin.idNumber);
    EXPECT_FALSE(seen.opened);
    EXPECT_TRUE(boxes.empty());
}
