// The store line lies where the card face draws nothing, in every size mode, and the
// line itself is drawn there and nowhere else.
#include "common/face/card_face.h"
#include "common/face/fonts.h"
#include "tamsik/station_geometry.h"
#include "tamsik/store_line.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The face of a full card, with or without the store line, on white.
QImage Face(const QSize& client, const QString& line)
{
    IdentityRecord record{};
    std::snprintf(record.name, sizeof record.name, "%s", "\xD5\xC5\xC8\xFD"); // 张三
    std::snprintf(record.idNumber, sizeof record.idNumber, "%s", "910102199001010011");
    QImage image(client, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawCardFace(painter, QRect(QPoint(0, 0), client), record, nullptr, nullptr, false, "\xC7\xEB\xB7\xC5\xBF\xA8",
                 CardFaceVariant::Station, ToolbarRect(client));
    DrawStoreLine(painter, client, line);
    return image;
}

} // namespace

TEST(StoreLine, LiesWhereTheFaceDrawsNothingInEverySizeMode)
{
    InstallFontSubstitutions();
    const QString line = QString::fromUtf8("数据库已连接，黑名单 03-04 09:07 已同步，本机时钟偏差 12 分钟，待发送 1234 条");
    for (const int mode : {kSizeModeSmall, kSizeModeMedium, kSizeModeLarge}) {
        const QSize client = ClientRectOf(WindowSizeOfMode(mode)).size();
        const QRect band = StoreLineRect(client);
        ASSERT_GE(band.height(), 12) << mode;
        const QImage without = Face(client, QString());
        const QImage with = Face(client, line);
        int inked = 0;
        for (int y = 0; y < client.height(); ++y) {
            for (int x = 0; x < client.width(); ++x) {
                const bool inBand = band.contains(x, y);
                if (inBand)
                    EXPECT_EQ(without.pixel(x, y), qRgb(255, 255, 255)) << "face ink in the band at " << x << "," << y;
                else
                    ASSERT_EQ(with.pixel(x, y), without.pixel(x, y)) << "line ink outside the band at " << x << "," << y;
                inked += inBand && with.pixel(x, y) != qRgb(255, 255, 255);
            }
        }
        EXPECT_GT(inked, 50) << "no line drawn in mode " << mode;
    }
}
