#include "CsvFilePicker.h"

#include "platform/WideText.h"

#include <commdlg.h>

#include <vector>

namespace {

// The filter list: pairs of a label and a pattern, each ending in NUL, the list in a second NUL.
const wchar_t kFilter[] = L"CSV Files (*.csv)\0*.csv\0All Files (*.*)\0*.*\0";

// Room for the longest path Windows accepts.
constexpr DWORD kPathCapacity = 32768;

} // namespace

std::string OpenDialog::chooseCsvFile(HWND owner)
{
    std::vector<wchar_t> file(kPathCapacity, L'\0');
    m_lastFile.copy(file.data(), std::min<std::size_t>(m_lastFile.size(), kPathCapacity - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = m_filterIndex;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kPathCapacity;
    // The current directory stays where the program was started, so a relative path keeps meaning
    // the same thing.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return {};
    m_lastFile = file.data();
    m_filterIndex = dialog.nFilterIndex;
    return Utf8FromWide(m_lastFile);
}
