// Lays out the card text, compresses the photo and writes both files whole.
#include "readersim/card_writer.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "readersim/wlt_codec.h"

// Turns checked fields and a picture into a card's two files. WriteCard lays out the message,
// rejects bad fields or a null picture, and encodes the photo before it writes anything, so bad
// input leaves existing files untouched. The .msg file is written before the .wlt file.
std::vector<uint8_t> PhotoRgbFromImage(const QImage& picture)
{
    // Expanding makes both sides at least as large as the photo: a 600 x 600 picture becomes 126 x
    // 126, and the crop below then drops 12 columns on each side.
    const QImage filled = picture.scaled(kPhotoWidth, kPhotoHeight, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation);
    const QImage photo = filled
                             .copy((filled.width() - kPhotoWidth) / 2, (filled.height() - kPhotoHeight) / 2,
                                   kPhotoWidth, kPhotoHeight)
                             .convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> rgb(kPhotoRgbSize);
    for (int y = 0; y < kPhotoHeight; ++y) {
        // QImage pads its lines to 4 bytes, 308 for 306 bytes of pixels, so the rows are copied
        // one by one to leave the padding out.
        const uchar* line = photo.constScanLine(y);
        std::copy(line, line + kPhotoWidth * 3, rgb.begin() + ptrdiff_t(y) * kPhotoWidth * 3);
    }
    return rgb;
}

std::string WriteCard(const QString& basePath, const CardFields& fields, const QImage& picture)
{
    const BuiltMessage message = BuildBaseMessage(fields);
    if (!message.error.empty())
        return message.error;
    if (picture.isNull())
        return "photo: not a picture";
    const std::vector<uint8_t> photo = EncodePhoto(PhotoRgbFromImage(picture).data());
    // The file functions get GBK paths, while error texts are UTF-8, hence the conversion back in
    // the messages below.
    const std::string base = GbkFromQString(basePath);
    const std::string msgPath = base + ".msg";
    const std::string wltPath = base + ".wlt";
    if (!WriteFileAtomic(msgPath, std::string_view(reinterpret_cast<const char*>(message.bytes.data()),
                                                   message.bytes.size())))
        return "cannot write " + Utf8FromGbk(msgPath);
    if (!WriteFileAtomic(wltPath, std::string_view(reinterpret_cast<const char*>(photo.data()), photo.size())))
        return "cannot write " + Utf8FromGbk(wltPath);
    return {};
}
