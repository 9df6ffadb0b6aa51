// The 统计 view: each chart shows its figure (bars per day, week or month as the grouping
// asks, by hour, per station most first, card kinds as a pie, the ten most frequent
// nationalities, hits and doubted times where the source has them), saves as a PNG of
// what is shown and prints to one page; a failed load says why and offers nothing to
// save; an answer after the window has gone is dropped. From the viewer on a desk's
// archive, 统计 opens on the pickers' days with the archive's figures.
#include "chart_reader.h"
#include "archive_fixture.h"
#include "../gate/gate_test_support.h"
#include "common/gate/dialog_units.h"
#include "common/gate/msgbox.h"
#include "norlen/figures_window.h"
#include "norlen/norlen_dialog.h"
#include "norlen/viewer_template.h"
#include "common/record/settings.h"
#include "temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// The window with its file and print dialogs answered by the test.
class TestFiguresWindow : public FiguresWindow {
public:
    using FiguresWindow::FiguresWindow;
    QString imagePath;
    QString pdfPath;

protected:
    QString ChooseImagePath(const QString&) override { return imagePath; }
    bool ChoosePrinter(QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
};

// Two weeks of March 2026 (Monday 03-02 to Sunday 03-15): n + 1 reads on the n-th day, a
// hit every fourth day, a doubted read on 03-10; twelve nationalities, three kinds.
ReadFigures StoreLikeFigures()
{
    ReadFigures figures = EmptyFigures(DayOf(2026, 3, 2), DayOf(2026, 3, 15));
    figures.hitsAndClocks = true;
    for (size_t n = 0; n < figures.days.size(); ++n)
        figures.days[n] = {static_cast<long long>(n + 1), n % 4 == 0 ? 1 : 0, n == 8 ? 1 : 0};
    figures.hours[8] = 60;
    figures.hours[17] = 45;
    figures.stations = {{"Gate A", 70}, {"南门 2", 35}};
    figures.kinds = {{' ', 90}, {'I', 12}, {'J', 3}};
    const char* codes[] = {"USA", "GBR", "KOR", "JPN", "FRA", "DEU", "CAN", "AUS", "RUS", "ITA", "ESP", "BRA"};
    for (int i = 0; i < 12; ++i)
        figures.nationalities[codes[i]] = i < 10 ? 12 - i : 1;
    return figures;
}

FiguresLoader Answering(const FiguresAnswer& answer)
{
    return [answer](auto done) { done(answer); };
}

std::vector<std::pair<std::string, long long>> Pairs(std::initializer_list<std::pair<std::string, long long>> list)
{
    return list;
}

// A working folder to enter and a recorder of message boxes.
class FiguresWindowTest : public GateTest {};

} // namespace

TEST_F(FiguresWindowTest, EachChartShowsItsFigure)
{
    const ReadFigures figures = StoreLikeFigures();
    TestFiguresWindow window(nullptr, "2026-03-02 至 2026-03-15", Answering({figures, {}}));
    QTabWidget* tabs = window.tabs();
    ASSERT_EQ(tabs->count(), 6);
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->tabText(i);
    EXPECT_EQ(names, (QStringList{"每日读卡", "时段", "站点", "证件类型", "国籍", "黑名单与时钟"}));

    // Two weeks are read by day.
    const ChartBars days = BarsOf(ChartOfTab(tabs, 0));
    ASSERT_EQ(days.at("读卡数").size(), 14u);
    EXPECT_EQ(days.at("读卡数").front(), (std::pair<std::string, long long>{"03-02", 1}));
    EXPECT_EQ(days.at("读卡数").back(), (std::pair<std::string, long long>{"03-15", 14}));
    const ChartBars hours = BarsOf(ChartOfTab(tabs, 1));
    ASSERT_EQ(hours.at("读卡数").size(), 24u);
    EXPECT_EQ(hours.at("读卡数")[8], (std::pair<std::string, long long>{"8时", 60}));
    EXPECT_EQ(hours.at("读卡数")[17].second, 45);
    EXPECT_EQ(BarsOf(ChartOfTab(tabs, 2)).at("读卡数"), Pairs({{"Gate A", 70}, {"南门 2", 35}}));
    EXPECT_EQ(SlicesOf(ChartOfTab(tabs, 3)),
              (std::map<std::string, long long>{{"居民身份证", 90}, {"外国人永久居留身份证", 12}, {"港澳台居民居住证", 3}}));
    const std::vector<std::pair<std::string, long long>> nationalities = BarsOf(ChartOfTab(tabs, 4)).at("读卡数");
    ASSERT_EQ(nationalities.size(), 10u);
    EXPECT_EQ(nationalities.front(), (std::pair<std::string, long long>{"USA", 12}));
    EXPECT_EQ(nationalities.back(), (std::pair<std::string, long long>{"ITA", 3}));
    const ChartBars hits = BarsOf(ChartOfTab(tabs, 5));
    EXPECT_EQ(hits.at("黑名单命中")[4], (std::pair<std::string, long long>{"03-06", 1}));
    EXPECT_EQ(hits.at("时钟异常")[8], (std::pair<std::string, long long>{"03-10", 1}));

    // By week: Monday to Sunday; by month: one bar.
    auto* grouping = window.findChild<QComboBox*>();
    grouping->setCurrentIndex(grouping->findText("按周"));
    EXPECT_EQ(BarsOf(ChartOfTab(tabs, 0)).at("读卡数"), Pairs({{"03-02起", 28}, {"03-09起", 77}}));
    EXPECT_EQ(BarsOf(ChartOfTab(tabs, 5)).at("黑名单命中"), Pairs({{"03-02起", 2}, {"03-09起", 2}}));
    grouping->setCurrentIndex(grouping->findText("按月"));
    EXPECT_EQ(BarsOf(ChartOfTab(tabs, 0)).at("读卡数"), Pairs({{"2026-03", 105}}));
}

TEST_F(FiguresWindowTest, AChartIsSavedAsAPictureOfWhatIsShownAndPrintedOnOnePage)
{
    TestFiguresWindow window(nullptr, "2026-03-02 至 2026-03-15", Answering({StoreLikeFigures(), {}}));
    window.show();
    QApplication::processEvents();
    window.imagePath = QString::fromStdString(work.file("每日读卡.png"));
    window.pdfPath = QString::fromStdString(work.file("chart.pdf"));
    QPushButton* save = nullptr;
    QPushButton* print = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == "保存图片...")
            save = button;
        if (button->text() == "打印...")
            print = button;
    }
    ASSERT_TRUE(save && print);
    save->click();
    const QImage saved(window.imagePath);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), window.tabs()->currentWidget()->size());
    // Bars and labels on the background: many colours, not a blank picture.
    QSet<QRgb> colours;
    for (int y = 0; y < saved.height(); y += 3)
        for (int x = 0; x < saved.width(); x += 3)
            colours.insert(saved.pixel(x, y));
    EXPECT_GT(colours.size(), 10);

    print->click();
    EXPECT_GT(std::filesystem::file_size(work.file("chart.pdf")), 1000u);
    EXPECT_TRUE(boxes.empty());

    // A folder that cannot take the picture: a message, nothing written.
    window.imagePath = QString::fromStdString(work.file("no-such-folder/x.png"));
    save->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("无法保存图片")) << boxes[0].text.toStdString();
}

TEST_F(FiguresWindowTest, AFailedLoadSaysWhyAndALateAnswerIsDropped)
{
    TestFiguresWindow failed(nullptr, "x", Answering({std::nullopt, "无法连接数据库服务器"}));
    EXPECT_EQ(failed.tabs()->count(), 0);
    bool saveEnabled = true;
    QStringList texts;
    for (QPushButton* button : failed.findChildren<QPushButton*>())
        if (button->text() == "保存图片...")
            saveEnabled = button->isEnabled();
    for (QLabel* label : failed.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_FALSE(saveEnabled);
    EXPECT_TRUE(texts.contains("无法连接数据库服务器")) << texts.join("|").toStdString();

    std::function<void(const FiguresAnswer&)> later;
    {
        TestFiguresWindow gone(nullptr, "x", [&](auto done) { later = done; });
    }
    later({StoreLikeFigures(), {}});
}

// From the viewer on a desk's archive: 统计 takes the pickers' days, and the local archive
// has no hits or doubted times to chart.
TEST_F(FiguresWindowTest, TheViewerOpensItOnThePickersDaysOfItsArchive)
{
    std::filesystem::create_directory(work.path() / "bmp");
    ArchiveText archive(3);
    for (int n = 1; n <= 3; ++n) {
        FixtureCard card = NumberedCard(n);
        card.time = SystemTime{2026, 3, 0, uint16_t(n), 9, 0, 0, 0};
        archive.Card(n, card);
    }
    archive.WriteTo(work.file("bmp/persons.txt"));
    CNorlenDlg viewer;
    viewer.show();
    const QList<QDateEdit*> dates = viewer.findChildren<QDateEdit*>();
    ASSERT_EQ(dates.size(), 2);
    dates[0]->setDate(QDate(2026, 3, 2)); // made first: the start date
    dates[1]->setDate(QDate(2026, 3, 31));
    ChartBars days;
    QString heading, hitsTitle;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<FiguresWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        days = BarsOf(ChartOfTab(window->tabs(), 0));
        hitsTitle = ChartOfTab(window->tabs(), 5)->title();
        for (QLabel* label : window->findChildren<QLabel*>())
            heading += label->text() + "|";
        window->close();
    });
    qobject_cast<QPushButton*>(FindControl(&viewer, kIdViewerFigures))->click();
    ASSERT_EQ(days["读卡数"].size(), 30u);
    EXPECT_EQ(days["读卡数"][0], (std::pair<std::string, long long>{"03-02", 1}));
    EXPECT_EQ(days["读卡数"][1], (std::pair<std::string, long long>{"03-03", 1}));
    EXPECT_EQ(days["读卡数"][2].second, 0);
    EXPECT_TRUE(heading.contains("2026-03-02 至 2026-03-31")) << heading.toStdString();
    EXPECT_TRUE(heading.contains("共 2 条记录")) << heading.toStdString();
    EXPECT_TRUE(hitsTitle.contains("本机档案不记录")) << hitsTitle.toStdString();
}
