// Renders the icons at each size and writes them whole.
#include "assets/desktop_icons.h"

#include "platform/files.h"
#include "assets/resources.h"

#include <QBuffer>
#include <QImage>
#include <filesystem>

// Draws each of the listed icons anew at each listed size, instead of shrinking one large picture,
// and stores the results as PNG files in one folder per size, stopping at the first that fails.
const DesktopIcon kDesktopIcons[3] = {
    {"idcard-suite-tamsik", kIconApp},
    {"idcard-suite-blacklist", kIconBlacklist},
    {"idcard-suite-norlen", kIconQuery},
};

const int kDesktopIconSizes[8] = {16, 22, 24, 32, 48, 64, 128, 256};

std::string WriteDesktopIcons(const std::filesystem::path& themeDir)
{
    for (int size : kDesktopIconSizes) {
        const std::filesystem::path folder = themeDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        // This overload reports a failure through the error code instead of throwing.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        for (const DesktopIcon& icon : kDesktopIcons) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            const std::filesystem::path path = folder / (std::string(icon.name) + ".png");
            // The PNG is encoded in memory first; if that fails, as it does for a null image, the
            // write is skipped and the path is returned.
            if (!ResourceIconImage(icon.resource, size).save(&buffer, "PNG") ||
                !WriteFileAtomicNative(path, std::string_view(png.constData(), size_t(png.size()))))
                return path.string();
        }
    }
    return {};
}
