#pragma once

#include <QString>

#include <filesystem>
#include <vector>

class QByteArray;
class QUrl;

// The one crossing between Qt's file names and the conversion's paths. On Windows both sides are
// UTF-16; elsewhere the path holds the bytes that Qt's file-name encoding gives.
std::filesystem::path toFsPath(const QString& fileName);
QString toQString(const std::filesystem::path& path);

// A path as the bytes of its native name and back: on Unix the name itself, on Windows its UTF-16
// units, which hold any name Windows allows, paired surrogates or not.
QByteArray nameBytes(const std::filesystem::path& path);
std::filesystem::path fromNameBytes(const QByteArray& bytes);

// The local file that `url` names, or an empty path when it names none. On Unix the name's bytes
// are kept as they are: a file manager percent-encodes them one by one, and decoding them into text
// would lose a name that is not UTF-8 (a Shift-JIS name unpacked from an archive made on Windows).
std::filesystem::path localFileOf(const QUrl& url);

// The program's arguments after its own name, without Qt's own options: on Windows as Qt read them
// (UTF-16, nothing lost), elsewhere the bytes in `argv`, which QApplication has rid of its options.
std::vector<std::filesystem::path> programArguments(int argc, char** argv);
