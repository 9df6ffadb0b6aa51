// Qt's own windows (message box buttons, file, folder and print dialogs, the calendar
// pop-up) in Chinese, like the suite's own texts, whatever the system's locale.
#pragma once

// Installs Qt's Simplified Chinese translations (qtbase_zh_CN from the system's Qt
// translations) and makes Chinese (China) the default locale for month and day names.
// Every program calls it once at start, after the application object exists. Returns
// false when the translations are not installed; Qt's windows then stay in English.
bool LoadQtTranslations();

class QFileDialog;

// Qt's translations leave two things of its file dialog to the system's locale: a folder's
// type ("Folder") and the modification dates. This names both in Chinese in the dialog.
void ShowFileDetailsInChinese(QFileDialog& dialog);
