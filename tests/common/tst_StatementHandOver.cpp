// The hand-over of a finished statement, against a desktop that records what it was asked.
#include <gtest/gtest.h>

#include "StatementHandOver.h"
#include "Utf8Path.h"

namespace {

class RecordingDesktop : public StatementDesktop {
public:
    bool hasStatementApplication(const std::filesystem::path&) override { return application; }
    void open(const std::filesystem::path& statement) override { opened.push_back(statement); }
    bool askToShowFolder(const ImportAdvice& advice) override
    {
        asked.push_back(advice);
        return showFolder;
    }
    void showInFolder(const std::filesystem::path& statement) override { shown.push_back(statement); }

    bool application = false;
    bool showFolder = false;
    std::vector<std::filesystem::path> opened;
    std::vector<ImportAdvice> asked;
    std::vector<std::filesystem::path> shown;
};

TEST(StatementHandOverTest, OpenedOnlyWhereTheDesktopHasAnApplicationOtherwiseTheUserIsTold)
{
    const std::filesystem::path statement = PathFromUtf8("/home/ユーザー/明細/Zumbrel.ofx");
    const struct {
        bool application, showFolder;
        std::size_t opened, asked, shown;
    } cases[] = {
        {true, true, 1, 0, 0},
        {false, false, 0, 1, 0},
        {false, true, 0, 1, 1},
    };
    for (const auto& c : cases) {
        RecordingDesktop desktop;
        desktop.application = c.application;
        desktop.showFolder = c.showFolder;
        HandOverStatement(statement, desktop);
        SCOPED_TRACE(std::to_string(c.application) + std::to_string(c.showFolder));
        EXPECT_EQ(desktop.opened.size(), c.opened);
        EXPECT_EQ(desktop.asked.size(), c.asked);
        EXPECT_EQ(desktop.shown.size(), c.shown);
        for (const auto& path : desktop.opened)
            EXPECT_EQ(path, statement);
        for (const auto& path : desktop.shown)
            EXPECT_EQ(path, statement);
    }
}

TEST(StatementHandOverTest, TheAdviceSaysWhereTheStatementIsAndHowToImportIt)
{
    const std::filesystem::path statement = PathFromUtf8("/home/ユーザー/明細/Zumbrel.ofx");
    const ImportAdvice advice = ImportAdviceFor(statement);
    EXPECT_EQ(advice.caption, "Zumbrel");
    EXPECT_NE(advice.text.find("\n" + Utf8FromPath(statement) + "\n"), std::string::npos) << advice.text;
    EXPECT_NE(advice.text.find("GnuCash: 「ファイル」→「インポート」→「OFX/QFX をインポート...」"), std::string::npos);
    EXPECT_NE(advice.text.find("HomeBank: 「ファイル」→「インポート...」"), std::string::npos);
    EXPECT_NE(advice.text.find("KMyMoney: 「File」→「Import」→「OFX...」"), std::string::npos);
    EXPECT_TRUE(advice.text.ends_with("フォルダーを開きますか？")) << advice.text;
}

} // namespace
