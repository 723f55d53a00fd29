#pragma once

#include <QString>

class QWidget;

// Asks the user for the bank's CSV file to convert.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Runs a modal open dialog over `parent`. Returns the chosen file name, which need not name an
    // existing file, or an empty string when the user cancelled.
    virtual QString chooseCsvFile(QWidget* parent) = 0;
};
