#include "DirectoryWritable.h"

#include <unistd.h>

bool IsDirectoryWritable(const std::filesystem::path& dir)
{
    // Adding a file needs both write and search permission on the directory; access() also answers
    // for read-only mounts. It checks the real user, which for this unprivileged program is the user.
    std::error_code error;
    return !dir.empty() && std::filesystem::is_directory(dir, error) && access(dir.c_str(), W_OK | X_OK) == 0;
}
