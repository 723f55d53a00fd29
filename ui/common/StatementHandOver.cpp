#include "StatementHandOver.h"

#include "Utf8Path.h"

ImportAdvice ImportAdviceFor(const std::filesystem::path& statement)
{
    return {"Zumbrel", "明細を次のファイルに保存しました。\n" + Utf8FromPath(statement) +
                           "\n\n"
                           "OFX ファイルを開く家計簿ソフトがこのコンピューターに登録されていないため、明細は開かずに"
                           "残してあります。家計簿ソフトの取り込みメニューから、このファイルを選んでください。\n"
                           "GnuCash: 「ファイル」→「インポート」→「OFX/QFX をインポート...」\n"
                           "KMyMoney: 「File」→「Import」→「OFX...」\n"
                           "HomeBank などほかの家計簿ソフトでも、OFX ファイルのインポートから取り込めます。\n\n"
                           "明細のあるフォルダーを開きますか?"};
}

void HandOverStatement(const std::filesystem::path& statement, StatementDesktop& desktop)
{
    if (desktop.hasStatementApplication(statement)) {
        desktop.open(statement);
        return;
    }
    if (desktop.askToShowFolder(ImportAdviceFor(statement)))
        desktop.showInFolder(statement);
}
