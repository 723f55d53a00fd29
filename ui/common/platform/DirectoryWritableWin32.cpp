#include "DirectoryWritable.h"

#include <windows.h>

bool IsDirectoryWritable(const std::filesystem::path& dir)
{
    // The read-only attribute of a directory says nothing on Windows, and reading the access control
    // list right is long-winded: creating a file is the question asked directly. GetTempFileNameW
    // creates a uniquely named empty file, which goes again at once.
    std::error_code error;
    if (dir.empty() || !std::filesystem::is_directory(dir, error))
        return false;
    wchar_t probe[MAX_PATH + 1];
    if (GetTempFileNameW(dir.c_str(), L"zum", 0, probe) == 0)
        return false;
    // Wine reports a name even when it could not create the file: only a file that was there to be
    // deleted proves the folder writable.
    return DeleteFileW(probe) != 0;
}
