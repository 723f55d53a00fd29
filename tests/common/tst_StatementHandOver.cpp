// The hand-over of a finished statement, against a desktop that records what it was asked.
#include <gtest/gtest.h>

#include "StatementHandOver.h"
#include "Utf8Path.h"

// Runs the hand-over against a fake desktop whose answers are preset and whose calls are logged,
// then compares the logs with the advice and notice built for the same path. The table-driven test
// covers which calls happen and with what arguments; the other two check the wording itself. This
// equality sits outside the unnamed namespace so that vector comparison finds it through its
// argument type.
bool operator==(const ImportAdvice& a, const ImportAdvice& b)
{
    return a.caption == b.caption && a.text == b.text;
}

namespace {

class RecordingDesktop : public StatementDesktop {
public:
    bool openInStatementApplication(const std::filesystem::path& statement) override
    {
        // Logged before the preset answer is returned, so a refused attempt still counts as tried.
        tried.push_back(statement);
        return application;
    }
    bool askToShowFolder(const ImportAdvice& advice) override
    {
        asked.push_back(advice);
        return showFolder;
    }
    bool showInFolder(const std::filesystem::path& statement) override
    {
        shown.push_back(statement);
        return folderShows;
    }
    void tell(const ImportAdvice& notice) override { told.push_back(notice); }

    bool application = false;
    bool showFolder = false;
    bool folderShows = true;
    std::vector<std::filesystem::path> tried;
    std::vector<ImportAdvice> asked;
    std::vector<std::filesystem::path> shown;
    std::vector<ImportAdvice> told;
};

TEST(StatementHandOverTest, OpenedWhereTheDesktopHasAnApplicationOtherwiseTheUserIsToldAndAnswered)
{
    const std::filesystem::path statement = PathFromUtf8("/home/ユーザー/明細/Zumbrel.ofx");
    const struct {
        bool application, showFolder, folderShows;
        // How many calls of each kind are expected; opening has no column because it is tried
        // exactly once in every case.
        std::size_t asked, shown, told;
    } cases[] = {
        // Started: nothing is said.
        {true, true, true, 0, 0, 0},
        // None, or it could not be started: the advice; "no" leaves it at that.
        {false, false, true, 1, 0, 0},
        // "Yes" shows the folder.
        {false, true, true, 1, 1, 0},
        // "Yes" where nothing can show the folder says where it is.
        {false, true, false, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // A new desktop for each case, since the logs only grow.
        RecordingDesktop desktop;
        desktop.application = c.application;
        desktop.showFolder = c.showFolder;
        desktop.folderShows = c.folderShows;
        HandOverStatement(statement, desktop);
        // Names the failing case by its three answers: "011" is no application, a yes, and a
        // folder that shows.
        SCOPED_TRACE(std::to_string(c.application) + std::to_string(c.showFolder) + std::to_string(c.folderShows));
        EXPECT_EQ(desktop.tried, std::vector<std::filesystem::path>{statement});
        // A vector of that many copies checks count and content together: 0 gives an empty vector,
        // so the question must not have been asked.
        EXPECT_EQ(desktop.asked, std::vector<ImportAdvice>(c.asked, ImportAdviceFor(statement)));
        EXPECT_EQ(desktop.shown, std::vector<std::filesystem::path>(c.shown, statement));
        EXPECT_EQ(desktop.told, std::vector<ImportAdvice>(c.told, FolderNoticeFor(statement)));
    }
}

TEST(StatementHandOverTest, WhereTheFolderCannotBeShownTheUserIsToldWhereItIs)
{
    const ImportAdvice notice = FolderNoticeFor(PathFromUtf8("/home/ユーザー/明細/Zumbrel.ofx"));
    EXPECT_EQ(notice.caption, "Zumbrel");
    // Ending at the folder means neither the file name nor a trailing slash may follow.
    EXPECT_TRUE(notice.text.ends_with("\n/home/ユーザー/明細")) << notice.text;
}

TEST(StatementHandOverTest, TheAdviceSaysWhereTheStatementIsAndHowToImportIt)
{
    const std::filesystem::path statement = PathFromUtf8("/home/ユーザー/明細/Zumbrel.ofx");
    const ImportAdvice advice = ImportAdviceFor(statement);
    EXPECT_EQ(advice.caption, "Zumbrel");
    // The line feeds on both sides require the full path to stand on a line of its own.
    EXPECT_NE(advice.text.find("\n" + Utf8FromPath(statement) + "\n"), std::string::npos) << advice.text;
    EXPECT_NE(advice.text.find("GnuCash: 「ファイル」→「インポート」→「OFX/QFX をインポート...」"), std::string::npos);
    EXPECT_NE(advice.text.find("HomeBank: 「ファイル」→「インポート...」"), std::string::npos);
    EXPECT_NE(advice.text.find("KMyMoney: 「File」→「Import」→「OFX...」"), std::string::npos);
    EXPECT_TRUE(advice.text.ends_with("フォルダーを開きますか？")) << advice.text;
}

} // namespace
