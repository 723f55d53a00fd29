/*
 * Words the messages and runs the fallback chain of the hand-over, leaving each desktop action to
 * the StatementDesktop passed in.
 */
#include "StatementHandOver.h"

#include "Utf8Path.h"

ImportAdvice ImportAdviceFor(const std::filesystem::path& statement)
{
    return {"Zumbrel",
            "明細を次のファイルに保存しました。\n" + Utf8FromPath(statement) +
                "\n\n"
                "OFXファイルを開く家計簿ソフトが登録されていないため、明細は開いていません。"
                "家計簿ソフトのメニューから、このファイルを取り込んでください。\n"
                "GnuCash: 「ファイル」→「インポート」→「OFX/QFX をインポート...」\n"
                "HomeBank: 「ファイル」→「インポート...」\n"
                "KMyMoney: 「File」→「Import」→「OFX...」（メニューは英語のみ）\n"
                "ほかの家計簿ソフトでも、OFXファイルのインポートのメニューから取り込めます。\n\n"
                "明細のあるフォルダーを開きますか？"};
}

ImportAdvice FolderNoticeFor(const std::filesystem::path& statement)
{
    // parent_path() drops the file name: /a/b.ofx is reported as /a.
    return {"Zumbrel", "フォルダーを開けませんでした。明細は次のフォルダーにあります。\n" +
                           Utf8FromPath(statement.parent_path())};
}

void HandOverStatement(const std::filesystem::path& statement, StatementDesktop& desktop)
{
    if (desktop.openInStatementApplication(statement))
        return;
    // The order of the && matters: showInFolder() runs only after a yes, so a no ends quietly and
    // the notice follows only a failed attempt.
    if (desktop.askToShowFolder(ImportAdviceFor(statement)) && !desktop.showInFolder(statement))
        desktop.tell(FolderNoticeFor(statement));
}
