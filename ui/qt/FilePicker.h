#pragma once

#include <filesystem>

class QWidget;

// Asks the user for the bank's CSV file to convert.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Runs a modal open dialog over `parent`. Returns the chosen file, which need not exist, or an
    // empty path when the user cancelled.
    virtual std::filesystem::path chooseCsvFile(QWidget* parent) = 0;
};
