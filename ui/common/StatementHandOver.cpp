#include "StatementHandOver.h"

#include "Utf8Path.h"

ImportAdvice ImportAdviceFor(const std::filesystem::path& statement)
{
    return {"Zumbrel",
            "明細を次のファイルに保存しました。\n" + Utf8FromPath(statement) +
                "\n\n"
                "OFXファイルを開く家計簿ソフトがこのコンピューターに登録されていないため、明細は開いていません。"
                "家計簿ソフトの取り込みのメニューから、このファイルを選んでください。\n"
                "GnuCash: 「ファイル」→「インポート」→「OFX/QFX をインポート(O)...」\n"
                "KMyMoney: 「File」→「Import」→「OFX...」（日本語訳はありません）\n"
                "HomeBank などほかの家計簿ソフトでも、OFXファイルのインポートから取り込めます。\n\n"
                "明細のあるフォルダーを開きますか？"};
}

ImportAdvice FolderNoticeFor(const std::filesystem::path& statement)
{
    return {"Zumbrel", "フォルダーを開けませんでした。明細は次のフォルダーにあります。\n" +
                           Utf8FromPath(statement.parent_path())};
}

void HandOverStatement(const std::filesystem::path& statement, StatementDesktop& desktop)
{
    if (desktop.openInStatementApplication(statement))
        return;
    if (desktop.askToShowFolder(ImportAdviceFor(statement)) && !desktop.showInFolder(statement))
        desktop.tell(FolderNoticeFor(statement));
}
