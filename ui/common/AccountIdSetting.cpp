/*
 * Builds both error texts around kAccountIdValueName, the same constant that names the value in
 * the settings.
 */
#include "AccountIdSetting.h"

bool StoresAccountIdOnFocusLoss(FocusTarget target)
{
    return target == FocusTarget::AnotherControl;
}

std::string AccountIdWrongTypeText()
{
    return "'" + std::string(kAccountIdValueName) + "' のデータ型が不正です.";
}

std::string AccountIdStoreFailedText()
{
    return "'" + std::string(kAccountIdValueName) + "' の設定に失敗しました.";
}
