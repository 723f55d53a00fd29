/*
 * Converts file names between paths, QString, raw bytes and URLs, using wide strings on Windows
 * and bytes elsewhere. Going through QString can alter a name that is not valid text, so
 * nameBytes() and fromNameBytes() copy the native units instead.
 */
#include "FilePath.h"

#include "CommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cstring>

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

QByteArray nameBytes(const std::filesystem::path& path)
{
    const auto& native = path.native();
    return QByteArray(reinterpret_cast<const char*>(native.data()),
                      static_cast<qsizetype>(native.size() * sizeof(native[0])));
}

std::filesystem::path fromNameBytes(const QByteArray& bytes)
{
    // The division rounds down, so a trailing partial unit is dropped: with two-byte units, 5
    // bytes give 2 units and 4 bytes are copied.
    std::filesystem::path::string_type native(
        static_cast<std::size_t>(bytes.size()) / sizeof(std::filesystem::path::value_type), {});
    std::memcpy(native.data(), bytes.constData(), native.size() * sizeof(native[0]));
    return std::filesystem::path(std::move(native));
}

std::filesystem::path localFileOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
#ifndef Q_OS_WIN
    if (url.host().isEmpty()) {
        // Undoing the percent escapes directly keeps bytes that are not UTF-8: %83 becomes the
        // single byte 0x83.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        return std::filesystem::path(bytes.toStdString());
    }
#endif
    return toFsPath(url.toLocalFile());
}

std::vector<std::filesystem::path> programArguments(int argc, char** argv)
{
#ifdef Q_OS_WIN
    // The QCoreApplication must already exist here, since arguments() returns an empty list
    // without one.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::vector<std::filesystem::path> arguments;
    const QStringList qtArguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArguments.size(); ++i)
        arguments.push_back(toFsPath(qtArguments[i]));
    return arguments;
#else
    return ArgumentsFromArgv(argc, argv);
#endif
}
