// The list double-click into the reader station's archive: the first read of the person
// opens in the card detail window with that read's archived photo and the blacklist mark;
// a person never read (or read only above the counter, or no archive) gets a message.
#include "card_detail_dialog.h"
#include "card_face_layout.h"
#include "demo_deck.h"
#include "manager_fixture.h"
#include "profile.h"

#include <QImage>
#include <QTest>
#include <filesystem>

namespace {

const QRgb kFirstReadPhoto = qRgb(40, 170, 60);
const QRgb kLaterReadPhoto = qRgb(30, 60, 200);
const char* const kNeverRead = "110101198001010011";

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
        // Lin is read in slots 2 and 4; Lan only in slot 5, above the counter.
        const CardFields reads[] = {chen, lin, chen, lin, lan};
        WritePrivateProfileString("Summary", "counter", "00004", archive().c_str());
        for (int n = 1; n <= 5; ++n)
            addRead(n, reads[n - 1], n == 2 ? kFirstReadPhoto : kLaterReadPhoto);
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

TEST_F(ArchiveDoubleClick, ShowsTheFirstReadWithItsArchivedPhotoAndTheMark)
{
    Manager manager;
    const DetailSeen seen = doubleClick(manager, lin.idNumber);

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(manager.number()->text().toStdString(), lin.idNumber);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(Utf8FromGbk(seen.record.name), lin.name);
    EXPECT_EQ(std::string(seen.record.idNumber), lin.idNumber);
    EXPECT_EQ(std::string(seen.record.photoPath), photoOf(lin, 2));
    EXPECT_EQ(seen.blacklisted, 1);
    const QRect photoBox = ComputeCardFaceLayout(seen.face.width(), seen.face.height()).photoBox;
    EXPECT_EQ(seen.face.pixel(photoBox.center() + QPoint(0, 30)), kFirstReadPhoto);
}

TEST_F(ArchiveDoubleClick, APersonWithoutAReadGetsAMessage)
{
    struct Case {
        const char* what;
        std::string number;
        bool removeArchive;
    };
    const Case cases[] = {{"never read", kNeverRead, false},
                          {"read only above the counter", lan.idNumber, false},
                          {"no archive", lin.idNumber, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.removeArchive)
            std::filesystem::remove(archive());
        Manager manager;
        const DetailSeen seen = doubleClick(manager, c.number);
        EXPECT_FALSE(seen.opened);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("无法获得此人的更多信息"));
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
