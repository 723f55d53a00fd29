// Not a test: stands in for the application that a file type is associated with. It appends the show
// command it was started with (STARTUPINFO's wShowWindow, or -1 where none was given) and the file it
// was given, as one UTF-8 line, to the file that ZUMBREL_STAND_IN_RECORD names, and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;
    wchar_t record[MAX_PATH];
    if (GetEnvironmentVariableW(L"ZUMBREL_STAND_IN_RECORD", record, MAX_PATH) == 0)
        return 2;
    std::wstring line = std::to_wstring(show) + L" " + (argc > 1 ? argv[1] : L"") + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), size, nullptr, nullptr);
    std::FILE* out = _wfopen(record, L"ab");
    if (out == nullptr)
        return 1;
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
