// Loads the translator into the application, which keeps it for the program's life.
#include "common/gate/qt_translations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The type column's words for folders, which Qt's translations do not cover.
class ChineseFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return info.isRoot() ? QStringLiteral("驱动器") : QStringLiteral("文件夹");
        return QFileIconProvider::type(info);
    }
};

// The date column in the default (Chinese) locale; Qt writes it in the system's.
class ChineseFileDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        constexpr int kDateColumn = 3;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files == nullptr || index.column() != kDateColumn || role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        return QLocale().toString(files->lastModified(mapToSource(index)), QStringLiteral("yyyy-MM-dd HH:mm"));
    }
};

} // namespace

bool LoadQtTranslations()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void ShowFileDetailsInChinese(QFileDialog& dialog)
{
    static ChineseFileTypes types; // the dialog keeps a pointer to it
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&types);
    dialog.setProxyModel(new ChineseFileDates(&dialog));
}
