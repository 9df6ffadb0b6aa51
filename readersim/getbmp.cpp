// The photo decoder behind the C interface GetBmp: turns a ".wlt" file in our photo
// format into a 102 x 126 24-bit bitmap beside it, under the same base name with ".bmp".
#include "platform/sdtapi.h"

#include "readersim/bmp_file.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "readersim/reader_config.h"
#include "readersim/wlt_codec.h"

#include <string>
#include <string_view>

namespace {

constexpr int kDecoded = 1;
constexpr int kDataFault = -1;
constexpr int kBadSuffix = -2;
constexpr int kOpenFailed = -3;
constexpr int kBadFormat = -4;
constexpr int kWriteFailed = -5;
constexpr int kNoDevice = -6;

constexpr std::string_view kSuffix = ".wlt";

bool HasWltSuffix(std::string_view path)
{
    return path.size() > kSuffix.size() &&
           GbkCompareNoCase(path.substr(path.size() - kSuffix.size()), kSuffix) == 0;
}

} // namespace

extern "C" int GetBmp(const char* wltPath, int)
{
    if (!wltPath || !HasWltSuffix(wltPath))
        return kBadSuffix;
    // The decoder works only beside an attached reader, as the vendor's does.
    const ReaderConfig config = LoadReaderConfig();
    if (config.decodeResult)
        return *config.decodeResult;
    if (!config.attached)
        return kNoDevice;
    const std::string_view path(wltPath);
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        return kOpenFailed;
    const DecodedPhoto photo = DecodePhoto(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    if (photo.status == PhotoStatus::NotOurFormat)
        return kBadFormat;
    if (photo.status != PhotoStatus::Ok)
        return kDataFault;
    const std::string bmpPath = std::string(path.substr(0, path.size() - kSuffix.size())) + ".bmp";
    if (!WriteFileAtomic(bmpPath, BmpFromRgb(photo.rgb.data(), kPhotoWidth, kPhotoHeight)))
        return kWriteFailed;
    return kDecoded;
}
