#pragma once

#include <QString>

#include <filesystem>

// The one crossing between Qt's file names and the conversion's paths. On Windows both sides are
// UTF-16; elsewhere the path holds the bytes that Qt's file-name encoding gives.
std::filesystem::path toFsPath(const QString& fileName);
QString toQString(const std::filesystem::path& path);
