/*
 * Converts file names between QString and std::filesystem::path, using wide strings on Windows and
 * QFile's encodeName and decodeName elsewhere.
 */
#include "FilePath.h"

#include <QFile>

std::filesystem::path toFsPath(const QString& fileName)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(fileName.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
#endif
}

QString toQString(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}
