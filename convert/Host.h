#pragma once

#include <filesystem>
#include <string_view>

// What a conversion needs from the world outside it. The window plugs in message boxes and the
// desktop's "open"; the headless converter and the tests plug in their own.
class Host {
public:
    virtual ~Host() = default;

    // Shows a modal error with a single OK button and returns once it has been dismissed.
    // Both texts are UTF-8.
    virtual void showError(std::string_view caption, std::string_view text) = 0;

    // Shows what the checks found in a statement that was written all the same (a balance that does
    // not follow, a gap since the earlier statement...), before it is handed over: a modal box with a
    // warning icon and a single OK button; returns once it has been dismissed. Both texts are UTF-8.
    virtual void showWarnings(std::string_view caption, std::string_view text) = 0;

    // Hands the finished, closed statement to the application the desktop opens statements with.
    // Where the desktop has none, the window tells the user where the statement is and how to
    // import it instead. Whether the application took it is not reported back.
    virtual void handOverStatement(const std::filesystem::path& statement) = 0;

    // Hands a file (the help) to the application associated with its type. Whether that worked is
    // not reported back.
    virtual void openWithAssociatedApp(const std::filesystem::path& file) = 0;
};
