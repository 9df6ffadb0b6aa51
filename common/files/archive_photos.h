// The photos of the archive's save folder by slot, so that a write can remove the photos
// of a slot that the index does not name: those a writer killed between copying a photo
// and replacing the index (or between that and removing the replaced photo) left behind,
// with the temporary files of such copies. The folder is scanned once per process and save
// folder (a scan of 100,000 photos costs as much as a whole archive write); the archive's
// own writes keep what was found up to date.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The photo files and photo temporary files of the slot in the save folder (file names),
// except keepName.
std::vector<std::string> OtherSlotPhotos(const std::string& savePath, std::string_view slotName,
                                         std::string_view keepName);

// Removes those files (a missing file counts as removed) and forgets the ones removed.
void RemoveSlotPhotos(const std::string& savePath, const std::vector<std::string>& names);

// Records a photo (file name) the archive has just stored.
void NoteSlotPhoto(const std::string& savePath, std::string_view name);
