// A photo from the server shown in the card detail window, which draws the photo from a
// file: the bytes go into a private folder that lives as long as this object.
#pragma once

#include "common/record/identity_record.h"

#include <QTemporaryDir>
#include <string>

class StorePhotoFile {
public:
    // Writes the photo (a BMP file's bytes) and points the record's photoPath at it; the
    // record keeps no photo when the file cannot be written.
    void Attach(const std::string& photo, IdentityRecord& record);

private:
    QTemporaryDir m_folder;
};
