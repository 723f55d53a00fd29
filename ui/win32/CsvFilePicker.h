#pragma once

#include <windows.h>

#include <string>

// Asks the user for the CSV file to convert. Tests put a recording picker in its place.
class CsvFilePicker {
public:
    virtual ~CsvFilePicker() = default;
    // The chosen file's path (UTF-8), or an empty string when the user cancelled. A typed name of a
    // file that does not exist is returned as typed, so that the conversion can say it cannot open it.
    virtual std::string chooseCsvFile(HWND owner) = 0;
};

// The system's standard open dialog: modal to `owner`, resizable, one file at a time, without the
// read-only check box, offering "CSV Files (*.csv)" first and then "All Files (*.*)". Each call starts
// with the file and the filter chosen last in this run.
class OpenDialog : public CsvFilePicker {
public:
    std::string chooseCsvFile(HWND owner) override;

private:
    std::wstring m_lastFile;
    DWORD m_filterIndex = 1;
};
