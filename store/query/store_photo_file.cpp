// The server's photo as a file of our own for the detail window.
#include "store/query/store_photo_file.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"

void StorePhotoFile::Attach(const std::string& photo, IdentityRecord& record)
{
    const std::string path = GbkFromQString(m_folder.filePath(QStringLiteral("photo.bmp")));
    if (m_folder.isValid() && WriteFileAtomic(path, photo))
        CopyGbk(record.photoPath, sizeof record.photoPath, path);
    else
        record.photoPath[0] = '\0';
}
