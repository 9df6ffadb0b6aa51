// The manager window on a real blacklist file: the lists it starts with, add (a typed x
// stored as X, a listed number refused), find, delete after a double-click, the check's
// messages, and the reason it stores for chosen, custom and typed reasons.
#include "manager_fixture.h"
#include "platform/profile.h"
#include "template_size.h"

#include <QCoreApplication>
#include <QTest>
#include <filesystem>

namespace {

// kFirst sorts before kLast, while kListed holds them the other way round, so the sorting by the
// window shows in its rows.
const char* const kFirst = "110101198001010010";
const char* const kLast = "330106197505050022";
const char* const kListed = "[BlackList]\r\n"
                            "330106197505050022=2024-05-01 09:30:00 ; 公安协查\r\n"
                            "110101198001010010=2024-04-02 10:00:00 ; 密码挂失\r\n";

// The reason in the number's line of the file, "<number>=YYYY-MM-DD hh:mm:ss ; reason".
std::string StoredReason(const std::string& listText, const std::string& number)
{
    // Searching for the number with its "=" finds the key of a line. For an absent number start is
    // npos, the search for the line end from there gives npos too, and the check below returns
    // before substr could throw.
    const size_t start = listText.find(number + "=");
    const size_t end = listText.find("\r\n", start);
    if (start == std::string::npos || end == std::string::npos)
        return "<no line>";
    const std::string line = listText.substr(start, end - start);
    const size_t mark = line.find(" ; ");
    // The 3 skips " ; " itself. A line ending right after the mark gives an empty string, which
    // stays distinct from both angle-bracket answers, so a test can expect an empty reason.
    return mark == std::string::npos ? "<malformed " + line + ">" : line.substr(mark + 3);
}

} // namespace

TEST_F(ManagerTest, StartsWithSortedEntriesAndTheFileReasons)
{
    // Key 1 replaces the built-in first reason, 4 adds one, and 6 lies beyond the keys that are
    // read. The missing 2 and 3 keep their built-in texts, and the missing 5 leaves no blank item
    // before 自定义.
    writeList(std::string(kListed) + "[BlackReason]\r\n1=失窃\r\n4=重点人员\r\n6=不读\r\n");
    Manager manager;
    EXPECT_EQ(manager.dialog.windowTitle(), QStringLiteral("黑名单"));
    EXPECT_EQ(manager.rows(), QStringList({QStringLiteral("110101198001010010 2024-04-02 10:00:00 ; 密码挂失"),
                                           QStringLiteral("330106197505050022 2024-05-01 09:30:00 ; 公安协查")}));
    QStringList reasons;
    for (int i = 0; i < manager.reason()->count(); ++i)
        reasons << manager.reason()->itemText(i);
    EXPECT_EQ(reasons, QStringList({"失窃", "公司内部协查", "密码挂失", "重点人员", "自定义"}));
    EXPECT_EQ(manager.reason()->currentIndex(), 0);
    // The box for a custom reason stays hidden until the last item, 自定义, is chosen.
    EXPECT_FALSE(manager.customReason()->isVisible());
    EXPECT_EQ(manager.number()->maxLength(), 18);
    EXPECT_EQ(manager.dialog.focusWidget(), manager.list());
}

TEST_F(ManagerTest, EnterAddsATypedLowerXAsUpperAndSelectsTheSortedLine)
{
    writeList(kListed);
    Manager manager;
    manager.number()->setText("11010519491231002x");
    QTest::keyClick(manager.number(), Qt::Key_Return); // Enter presses 添加

    EXPECT_TRUE(boxes.empty());
    // "=20" matches only the start of the year in the time stamp, so the test doesn't depend on
    // the clock.
    EXPECT_NE(listText().find("11010519491231002X=20"), std::string::npos) << listText();
    EXPECT_EQ(listText().find("11010519491231002x"), std::string::npos);
    // The file has no [BlackReason] section, so the preselected first item is the built-in 公安协查.
    EXPECT_EQ(StoredReason(listText(), "11010519491231002X"), "公安协查");
    ASSERT_EQ(manager.list()->count(), 3);
    // The new number sorts between the two listed ones: 110101... comes before 110105..., and that
    // before 330106..., hence row 1 of three.
    EXPECT_EQ(manager.list()->currentRow(), 1);
    const QString line = manager.list()->item(1)->text();
    EXPECT_TRUE(line.startsWith("11010519491231002X 20")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" ; 公安协查")) << line.toStdString();
}

TEST_F(ManagerTest, AddOfAListedNumberSaysItExistsAndChangesNothing)
{
    writeList(kListed);
    Manager manager;
    manager.type(kLast, kIdBlacklistAdd);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString(kLast) + QStringLiteral("已经存在"));
    EXPECT_EQ(boxes[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
    // The whole text is compared, so the old entry must also keep its date and reason, and the
    // order of lines in the file must stay.
    EXPECT_EQ(listText(), kListed);
    EXPECT_EQ(manager.list()->count(), 2);
}

TEST_F(ManagerTest, ABadNumberOnlyShowsTheCheckMessage)
{
    struct Case {
        const char* typed;
        const char* message;
    };
    // The cases are nothing typed, 17 characters, a full 18 with a wrong last letter, and a full
    // 18 with a blank inside. The length is therefore judged apart from the characters.
    const Case cases[] = {{"", "身份证号码为空"},
                          {"11010119800101001", "身份证号码长度无效"},
                          {"11010119800101001Y", "身份证号码无效"},
                          {"1101011980010100 1", "身份证号码无效"}};
    writeList(kListed);
    Manager manager;
    // A known selection is set first, so the check at the end shows that no button moved it.
    manager.list()->setCurrentRow(0);
    for (const Case& c : cases) {
        for (int button : {kIdBlacklistAdd, kIdBlacklistFind, kIdBlacklistDelete}) {
            SCOPED_TRACE(std::string(c.typed) + " / button " + std::to_string(button));
            manager.type(c.typed, button);
            // The comparison wants exactly one box. For Delete this also proves that the number is
            // checked before the question is asked. Taking the texts empties the record for the
            // next button.
            EXPECT_EQ(takeBoxTexts(), std::vector<QString>{QString::fromUtf8(c.message)});
        }
    }
    EXPECT_EQ(listText(), kListed);
    EXPECT_EQ(manager.list()->count(), 2);
    EXPECT_EQ(manager.list()->currentRow(), 0);
}

TEST_F(ManagerTest, FindSelectsAListedNumberAndReportsAnAbsentOne)
{
    writeList(kListed);
    Manager manager;
    manager.type(kLast, kIdBlacklistFind);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(manager.list()->currentRow(), 1);

    // This number passes the check but isn't listed, so the message comes from the search. The row
    // selected by the first find must stay selected.
    manager.type("120101199912310037", kIdBlacklistFind);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("没有找到120101199912310037"));
    EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(manager.list()->currentRow(), 1);
}

TEST_F(ManagerTest, DeleteAfterADoubleClickAsksAndRemovesThatEntry)
{
    writeList(kListed);
    Manager manager;
    QListWidget* list = manager.list();
    // Row 1 is kLast after sorting. The double-click copies its number into the number box, and
    // that is where the delete below takes it from.
    manager.doubleClick(1);
    EXPECT_EQ(manager.number()->text(), kLast);
    takeBoxTexts(); // nobody of the list was ever read: the double-click said so

    // The fixture's handler reads answer at each box, so it can be changed between two clicks.
    answer = MsgAnswer::Cancel;
    manager.click(kIdBlacklistDelete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("确认删除该条记录?"));
    EXPECT_EQ(boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(listText(), kListed);
    EXPECT_EQ(list->count(), 2);

    answer = MsgAnswer::Ok;
    // The number box still holds the number after the cancelled attempt, so the button can be
    // clicked again without typing.
    manager.click(kIdBlacklistDelete);
    // The section header and the other line stay byte for byte.
    EXPECT_EQ(listText(), "[BlackList]\r\n110101198001010010=2024-04-02 10:00:00 ; 密码挂失\r\n");
    EXPECT_EQ(manager.rows(), QStringList({QStringLiteral("110101198001010010 2024-04-02 10:00:00 ; 密码挂失")}));

    boxes.clear();
    // The deleted number is still in the box. The search comes before the question, so only the
    // "not found" text may appear, without a second confirmation.
    manager.click(kIdBlacklistDelete);
    EXPECT_EQ(takeBoxTexts(), std::vector<QString>{QStringLiteral("没有找到330106197505050022")});
}

TEST_F(ManagerTest, ADeleteThatCannotRewriteTheFileSaysSoAndKeepsTheList)
{
    writeList(kListed);
    Manager manager;
    // A folder in place of the writers' lock file makes every rewrite fail, also for root.
    std::filesystem::create_directory("blacklist.txt.lock");
    manager.type(kFirst, kIdBlacklistDelete);

    // The fixture answers Ok by default, so the delete goes as far as the file. The order of the
    // texts matters: the question first, then the failure.
    EXPECT_EQ(takeBoxTexts(), (std::vector<QString>{QStringLiteral("确认删除该条记录?"), QStringLiteral("文件操作失败")}));
    EXPECT_EQ(listText(), kListed);
    EXPECT_EQ(manager.list()->count(), 2);
}

TEST_F(ManagerTest, StoresTheChosenCustomOrTypedReason)
{
    // No list is written here, so the first add must also create the file.
    Manager manager;
    QComboBox* reason = manager.reason();
    // 自定义 is the last item however many reasons there are.
    const int custom = reason->count() - 1;
    struct Step {
        const char* number;
        int item;            // -1: type `text` into the reason box instead
        const char* text;    // custom reason box text, or the typed reason
        bool customShown;
        const char* stored;
    };
    // The second step stores an empty reason instead of falling back to another one. The third
    // fills the custom box while it is hidden, and that text must be ignored. The fourth
    // overwrites the text in the reason box, and the typed words win over the item chosen in the
    // step before.
    const Step steps[] = {
        {"110101198001010010", custom, "酒店协查", true, "酒店协查"},
        {"110101198001010029", custom, "", true, ""},
        {"110101198001010037", 1, "不用这句", false, "公司内部协查"},
        {"110101198001010045", -1, "临时拦截", false, "临时拦截"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.number);
        if (s.item >= 0) {
            reason->setCurrentIndex(s.item);
            manager.customReason()->setText(QString::fromUtf8(s.text));
        } else {
            reason->lineEdit()->setText(QString::fromUtf8(s.text));
        }
        // isVisible() is true only for a widget whose window is shown too, which the Manager
        // constructor takes care of.
        EXPECT_EQ(manager.customReason()->isVisible(), s.customShown);
        manager.type(s.number, kIdBlacklistAdd);
        EXPECT_EQ(StoredReason(listText(), s.number), s.stored);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ManagerTest, BoxesTakeNoMoreThanTheirLimits)
{
    Manager manager;
    // These are 19 digits, and the last one must be dropped.
    TypeText(manager.number(), "1101011980010100102");
    EXPECT_EQ(manager.number()->text(), "110101198001010010");

    // The custom box is shown only for the last item, so that is chosen before typing.
    manager.reason()->setCurrentIndex(manager.reason()->count() - 1);
    // Ten Chinese characters fit and the eleventh character, "a", is refused: the limit counts
    // characters, not the twenty GBK bytes they take.
    TypeText(manager.customReason(), QStringLiteral("一二三四五六七八九十a"));
    EXPECT_EQ(manager.customReason()->text(), QStringLiteral("一二三四五六七八九十"));
}

// 370 x 267 dialog units at the Song face's 8 x 16 base units (12 points).
TEST_F(ManagerTest, WindowHasItsTemplateSize)
{
    writeList(kListed);
    Manager manager;
    ExpectTemplateSize(manager.dialog, QSize(740, 534));
}
